export { formatFfmpegTime, type ClipTime } from "./clipTime";
export { sanitizeName, clipFileName, mergedFileName, multiAngleDefaultFileName } from "./names";
export { shortRunId, newVideoId } from "./ids";
export { fileExtension, pathBaseName, parentDirectory, parentDirectoryOrEmpty, stripExtension } from "./paths";
export { angleLetter, angleLetterMap } from "./angles";
export { localTimestampTag, formatClock, formatDurationLabel } from "./timeFormats";
export { isSpeedChanged, speedLabel, spedUpSeconds } from "./speed";
