/*
 * Maps each command name the page may call to a lane of the task runtime and a body that reads its
 * arguments and does the work. dispatch_command looks the name up, hands the call to spawn_task on
 * the command's lane, and returns at once. The worker then runs run_command, which builds an
 * ArgReader over the payload, calls the body and settles the call's responder exactly once,
 * turning any exception into a rejection. command_names lists the same names in table order.
 */
#include "commands/command_table.h"

#include <array>
#include <utility>

#include "base/command_error.h"
#include "base/json_text.h"
#include "base/task_runtime.h"
#include "commands/args.h"
#include "commands/files/dialog.h"
#include "commands/files/fs_ops.h"
#include "commands/files/shell.h"
#include "commands/markers/tessa.h"
#include "commands/video/run_sources.h"
#include "commands/video/video_commands.h"

namespace tessaline {

namespace {

using json = JsonValue;
using Body = json (*)(const ArgReader& args, const Call& call);

// A chosen path is answered as a string passed through lossy_utf8, and no choice as JSON null.
json path_or_null(const std::optional<std::string>& path) { return path ? json(lossy_utf8(*path)) : json(nullptr); }

// Throws CommandError when the call came without an app handle or the handle has no dialog
// service; run_command turns this into a rejection carrying this text.
DialogService& dialogs_of(const Call& call) {
    if (!call.app || !call.app->dialogs) throw CommandError("对话框服务不可用");
    return *call.app->dialogs;
}

struct CommandEntry {
    std::string_view name;
    TaskLane lane;  // whom its task waits behind when many calls come at once
    Body body;
};

// Arguments are read in the order the page's contract lists them: the first
// bad one is the one reported. `sourcePaths` (optional, last) names the run's
// source videos, which no file a command writes may be.
const std::array<CommandEntry, 16> kCommands{{
    {"check_ffmpeg", TaskLane::probes, [](const ArgReader&, const Call&) -> json { return check_ffmpeg(); }},
    {"ffmpeg_probe", TaskLane::probes,
     [](const ArgReader& a, const Call&) -> json { return to_json(ffmpeg_probe(a.text("videoPath"))); }},
    {"get_video_duration", TaskLane::probes,
     [](const ArgReader& a, const Call&) -> json { return get_video_duration(a.text("videoPath")); }},
    {"ffmpeg_clip", TaskLane::runs,
     [](const ArgReader& a, const Call&) -> json {
         // Every argument is read before the source check, so a call missing both videoPath and
         // outputPath is rejected for videoPath. Nothing runs until the output passes
         // refuse_run_source_output.
         auto video = a.text("videoPath");
         auto output = a.text("outputPath");
         auto start = a.text("startTime");
         auto duration = a.text("duration");
         auto sources = a.optional_text_list("sourcePaths");
         refuse_run_source_output(output, sources);
         return ffmpeg_clip(video, output, start, duration);
     }},
    {"ffmpeg_clip_v2", TaskLane::runs,
     [](const ArgReader& a, const Call&) -> json {
         auto video = a.text("videoPath");
         auto output = a.text("outputPath");
         auto start = a.text("startTime");
         auto duration = a.text("duration");
         // A failure inside read_normalize_target is rethrown by ArgReader::optional under the key
         // target. An absent or null target or playbackSpeed gives an empty optional.
         auto target = a.optional("target", read_normalize_target);
         auto speed = a.optional_number("playbackSpeed");
         auto sources = a.optional_text_list("sourcePaths");
         refuse_run_source_output(output, sources);
         return ffmpeg_clip_v2(video, output, start, duration, target, speed);
     }},
    {"ffmpeg_merge", TaskLane::runs,
     [](const ArgReader& a, const Call&) -> json {
         auto clips = a.text_list("clipPaths");
         auto output = a.text("outputPath");
         auto sources = a.optional_text_list("sourcePaths");
         refuse_run_source_output(output, sources);
         return ffmpeg_merge(clips, output);
     }},
    {"create_output_dir", TaskLane::files,
     [](const ArgReader& a, const Call&) -> json { return create_output_dir(a.text("videoPath")); }},
    {"read_file_text", TaskLane::files,
     [](const ArgReader& a, const Call&) -> json { return read_file_text(a.text("filePath")); }},
    {"delete_file", TaskLane::files,
     [](const ArgReader& a, const Call&) -> json {
         delete_file(a.text("filePath"));
         return nullptr;
     }},
    {"create_dir", TaskLane::files,
     [](const ArgReader& a, const Call&) -> json {
         auto path = a.text("dirPath");
         // An absent or null temporary means false, whereas recursive below must be given as a
         // boolean.
         auto temporary = a.optional_boolean("temporary");
         return create_dir(path, temporary.value_or(false));
     }},
    {"delete_path", TaskLane::files,
     [](const ArgReader& a, const Call&) -> json {
         auto path = a.text("path");
         auto recursive = a.boolean("recursive");
         delete_path(path, recursive);
         return nullptr;
     }},
    {"pick_video_file", TaskLane::dialogs,
     [](const ArgReader&, const Call& c) -> json { return path_or_null(pick_video_file(dialogs_of(c))); }},
    {"pick_marker_file", TaskLane::dialogs,
     [](const ArgReader&, const Call& c) -> json { return path_or_null(pick_marker_file(dialogs_of(c))); }},
    {"pick_save_path", TaskLane::dialogs,
     [](const ArgReader& a, const Call& c) -> json {
         auto dir = a.text("defaultDir");
         auto name = a.text("defaultFileName");
         // sourcePaths is read before the dialog opens, so a malformed list rejects the call
         // without showing any dialog.
         auto sources = a.optional_text_list("sourcePaths");
         auto chosen = pick_save_path(dialogs_of(c), dir, name);
         // A choice the run would write over its own source is refused before the run makes anything.
         if (chosen) refuse_run_source_output(*chosen, sources);
         return path_or_null(chosen);
     }},
    {"open_in_file_manager", TaskLane::files,
     [](const ArgReader& a, const Call&) -> json {
         open_in_file_manager(a.text("dirPath"));
         return nullptr;
     }},
    {"decrypt_tessa_file", TaskLane::files,
     [](const ArgReader& a, const Call&) -> json { return decrypt_tessa_file(a.text("filePath")); }},
}};

// Built once from the command table, which is defined above it in this file and so initialised
// first; both arrays must keep the same size.
const std::array<std::string_view, 16> kNames = [] {
    std::array<std::string_view, 16> names{};
    for (std::size_t i = 0; i < kCommands.size(); ++i) names[i] = kCommands[i].name;
    return names;
}();

// Runs on a worker thread: read, run, answer exactly once.
void run_command(const CommandEntry& entry, const Call& call) {
    Responder& responder = *call.responder;
    json value;
    // Only the try block can throw, so each path ends in exactly one reject or, after the body
    // returned, one resolve. Other standard exceptions get the generic step prefix, and anything
    // else gets the bare text.
    try {
        ArgReader args(entry.name, call.payload);
        value = entry.body(args, call);
    } catch (const ArgumentError& rejection) {
        responder.reject(rejection.what());
        return;
    } catch (const CommandError& failure) {
        responder.reject(failure.what());
        return;
    } catch (const std::exception& unexpected) {
        responder.reject(step_failed("命令执行失败", unexpected.what()));
        return;
    } catch (...) {
        responder.reject("命令执行失败");
        return;
    }
    responder.resolve(std::move(value));
}

}  // namespace

bool dispatch_command(Call call) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.name != call.name) continue;
        if (!call.responder) return true;  // nobody to answer; nothing to run for
        // Kept apart because call is moved into the task, and a refused spawn drops that task, so
        // this copy is what still rejects the call.
        const std::shared_ptr<Responder> responder = call.responder;
        int refused = 0;
        if (entry.name == "check_ffmpeg") {
            // Reads no argument: the task needs only the responder.
            Call bare{std::string(entry.name), nlohmann::json(nullptr), {}, std::move(call.responder), nullptr};
            refused = spawn_task(entry.lane, [&entry, bare = std::move(bare)] { run_command(entry, bare); });
        } else {
            refused = spawn_task(entry.lane, [&entry, call = std::move(call)] { run_command(entry, call); });
        }
        // A nonzero result is the OS error from a thread that could not start; the call is
        // answered with it instead of being left pending.
        if (refused != 0) responder->reject(step_failed("无法启动命令", os_error_text(refused)));
        return true;
    }
    // Unknown names return false, and the call gets no answer here.
    return false;
}

std::span<const std::string_view> command_names() { return kNames; }

}  // namespace tessaline
