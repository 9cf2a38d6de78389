import address from "./robots.jpg";
export default address;
