// The five looks of the book template, the default first.
import type { LookRecord } from "../../editor/template";
import { ilm } from "./looks/ilm";
import { kao } from "./looks/kao";
import { lambda } from "./looks/lambda";
import { latexy } from "./looks/latexy";
import { orange } from "./looks/orange";

export const bookLooks: readonly LookRecord[] = [latexy, orange, kao, ilm, lambda];
