import address from "./tarvel.jpg";
export default address;
