export {
  useAppStore,
  createAppStore,
  initialAppState,
  type AppStore,
  type AppStateFields,
  type AppActions,
  type ClipSettingsChange,
} from "./appStore";
export { selectRunning } from "./selectors";
export { toggleSelection } from "./selection";
export { buildAvailableActions, buildAvailableEndpoints } from "./markerLists";
export { recomputePlan, revalidateOutputMode, allowedOutputMode, type PlanInputs, type PlanState } from "./plan";
