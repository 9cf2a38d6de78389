import address from "./robot.jpg";
export default address;
