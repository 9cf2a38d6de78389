import text from "./chart.svg";
export default text;
