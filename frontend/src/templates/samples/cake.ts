import address from "./cake.jpg";
export default address;
