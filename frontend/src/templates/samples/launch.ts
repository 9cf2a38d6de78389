import address from "./launch.jpg";
export default address;
