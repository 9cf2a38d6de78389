import address from "./rocket.jpg";
export default address;
