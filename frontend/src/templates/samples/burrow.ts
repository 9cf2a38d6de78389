import text from "./burrow.svg";
export default text;
