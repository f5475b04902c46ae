export { useClipRunner, type ClipRunner } from "./useClipRunner";
export { canStartWith, startClippingIn, startGuardOf } from "./runController";
export { runSingleVideoPipeline, type SingleVideoResult, type ProgressListener } from "./singleVideoRun";
export { runMultiAngleInterleavedPipeline, type MultiAngleResult } from "./interleavedRun";
export { runMultiAnglePerAnglePipeline, type PerAngleResult } from "./perAngleRun";
export { speedsOf, type SpeedById } from "./angleRunParts";
