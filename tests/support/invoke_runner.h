#pragma once
// Runs the built tessaline-invoke as a child process: one JSON call per
// line in, the answers out, keyed by the JSON text of their id.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/process.h"

namespace tessaline::testing {

struct InvokeRun {
    int exit_code = -1;
    std::string err;
    std::map<std::string, nlohmann::json> answers;  // by id.dump()
};

// `options` are passed to the runner as separate arguments; the child
// inherits this process's environment.
inline InvokeRun run_invoke(const std::vector<nlohmann::json>& calls, const std::vector<std::string>& options = {}) {
    std::string input = (std::filesystem::temp_directory_path() / "tessaline-invoke-XXXXXX").string();
    const int fd = ::mkstemp(input.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    {
        std::ofstream out(input);
        for (const auto& call : calls) out << call.dump() << "\n";
    }
    std::vector<std::string> args = {"-c", "in=$1; shift; exec \"$@\" < \"$in\"", "sh", input, TESSALINE_INVOKE_PATH};
    args.insert(args.end(), options.begin(), options.end());
    const ProcessOutput output = run_process("/bin/sh", args);
    std::filesystem::remove(input);

    InvokeRun run{output.exit_code, output.err, {}};
    std::size_t start = 0;
    for (std::size_t end; (end = output.out.find('\n', start)) != std::string::npos; start = end + 1) {
        auto answer = nlohmann::json::parse(output.out.substr(start, end - start));
        run.answers[answer["id"].dump()] = answer;
    }
    return run;
}

// Each answer by its numeric id: its value, or "error:" and its text; every
// call must be answered.
inline std::map<int, nlohmann::json> answers_by_id(const std::vector<nlohmann::json>& calls) {
    const InvokeRun run = run_invoke(calls);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::map<int, nlohmann::json> results;
    for (const auto& [id, answer] : run.answers) {
        results[std::stoi(id)] =
            answer.value("ok", false) ? answer["value"] : nlohmann::json("error:" + answer["error"].get<std::string>());
    }
    EXPECT_EQ(results.size(), calls.size());
    return results;
}

// The same for calls that answer with a text (a path): the text, or
// "error:" and the error's text.
inline std::map<int, std::string> answer_texts_by_id(const std::vector<nlohmann::json>& calls) {
    std::map<int, std::string> texts;
    for (const auto& [id, answer] : answers_by_id(calls)) texts[id] = answer.get<std::string>();
    return texts;
}

}  // namespace tessaline::testing
