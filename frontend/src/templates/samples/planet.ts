import address from "./planet.jpg";
export default address;
