#pragma once
// Refusals that more than one video command gives, word for word.

namespace tessaline {

// An output path that names one of the sources it is made from.
inline constexpr const char* kOutputIsSourceText = "输出文件与源视频是同一个文件";

// An output, or a span of a source, that holds no picture.
inline constexpr const char* kNoPictureText = "输出文件没有视频画面";

// An existing output the user may not write.
inline constexpr const char* kUnwritableOutputText = "输出文件不可写";

// A clip whose picture stops short of its span: the recording ends earlier
// than its header says, or was cut while being read.
inline constexpr const char* kRecordingEndsEarlyText = "录像比所选片段更早结束";

}  // namespace tessaline
