import address from "./pancakes.jpg";
export default address;
