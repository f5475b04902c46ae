export { parseTimeToken, parseHms } from "./timeToken";
export { parseMarkerJson, UNKNOWN_SPORT, UNRECOGNISED_JSON } from "./markerJson";
export { parseMarkerLines, IMPORTED_SPORT, NO_MARKS_FOUND } from "./markerLines";
