/*
 * Checks an output path against each of a run's source paths in turn and stops at the first match,
 * which refuse_same_file reports with the shared output-is-source text.
 */
#include "commands/video/run_sources.h"

#include "commands/video/ffmpeg_clip.h"
#include "commands/video/ffmpeg_output.h"
#include "commands/video/video_texts.h"

namespace tessaline {

void refuse_run_source_output(const std::string& output_path, const std::vector<std::string>& source_paths) {
    for (const std::string& source : source_paths) refuse_same_file(source, output_path, kOutputIsSourceText);
}

}  // namespace tessaline
