export { listen, setHost, type Host } from "./bridge";
export * from "./commands";
