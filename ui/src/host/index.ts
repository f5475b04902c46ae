export { listen, replacesACutOffPage, setHost, type Host } from "./bridge";
export * from "./commands";
