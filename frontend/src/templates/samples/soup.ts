import address from "./soup.jpg";
export default address;
