// Reading ffprobe's JSON into a ProbeResult, and the strict number readers.
#include "commands/video/ffmpeg_probe_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/command_error.h"
#include "base/json_text.h"
#include "base/utf8.h"
#include "commands/video/ffmpeg_numbers.h"

namespace tessaline {
namespace {

using json = nlohmann::json;

// parse_fraction returns a (num, den) pair that falls back rather than failing. A zero denominator
// gives (0, 1) whatever the numerator, as "5/0" shows. A side that is not a whole unsigned number
// takes the default: 0 for the numerator, as in "x/2" → (0, 2), and 1 for the denominator, as in
// "25/x" → (25, 1). Text with no slash is a bare numerator, so "25" → (25, 1). "1/2/3" keeps 1
// because "2/3" is not a whole number. A leading minus or a leading space zeroes the numerator.
TEST(ParseFraction, ReadsFrameRateTexts) {
    struct {
        const char* text;
        std::uint32_t num, den;
    } cases[] = {
        {"30000/1001", 30000, 1001},
        {"25/1", 25, 1},
        {"0/0", 0, 1},
        {"5/0", 0, 1},
        {"25", 25, 1},
        {"x/2", 0, 2},
        {"25/x", 25, 1},
        {"1/2/3", 1, 1},
        {"/", 0, 1},
        {"+24/+1", 24, 1},
        {"", 0, 1},
        {"-1/2", 0, 2},
        {"4294967296/1", 0, 1},
        {" 25/1", 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_fraction(c.text), std::make_pair(c.num, c.den)) << c.text;
    }
}

// parse_u32 and parse_i64 succeed only when the entire text is one optional sign followed by
// decimal digits. Surrounding spaces, points, hex prefixes, doubled signs and values one past the
// type's range all give an empty optional. parse_u32 refuses "-0", so a minus sign never reaches
// the unsigned reader.
TEST(NumberReaders, AcceptTheWholeTextOrNothing) {
    EXPECT_EQ(parse_u32("48000"), 48000u);
    EXPECT_EQ(parse_u32("+44100"), 44100u);
    // 4294967295 is the largest 32-bit unsigned value; the bad list holds 4294967296, one past it.
    EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
    for (const char* bad : {"", "+", "-0", "4294967296", " 1", "1 ", "1.0", "0x10", "++1"}) {
        EXPECT_FALSE(parse_u32(bad).has_value()) << bad;
    }
    EXPECT_EQ(parse_i64("-90"), -90);
    EXPECT_EQ(parse_i64("+270"), 270);
    // Both exact int64 bounds parse; the bad list below tries one beyond each of them.
    EXPECT_EQ(parse_i64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parse_i64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    for (const char* bad : {"", "-", " 90", "90.0", "9223372036854775808", "-9223372036854775809", "+-1"}) {
        EXPECT_FALSE(parse_i64(bad).has_value()) << bad;
    }

    // parse_f64 accepts a leading sign, a point with digits on only one side, and an exponent in
    // either case. It also accepts inf, infinity and NaN spelled in any case. A value too large
    // for a double reads as infinity rather than failing, as "1e400" shows.
    struct {
        const char* text;
        double value;
    } floats[] = {{"12.5", 12.5},
                  {"-3", -3},
                  {"+.5", 0.5},
                  {"5.", 5},
                  {"1e3", 1000},
                  {"2E-1", 0.2},
                  {"1e400", std::numeric_limits<double>::infinity()},
                  {"INF", std::numeric_limits<double>::infinity()},
                  {"-Infinity", -std::numeric_limits<double>::infinity()}};
    for (const auto& c : floats) {
        // ASSERT stops the case before the dereference on the next line could touch an empty
        // optional.
        ASSERT_TRUE(parse_f64(c.text).has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*parse_f64(c.text), c.value) << c.text;
    }
    // NaN is checked with isnan because NaN never compares equal, so EXPECT_DOUBLE_EQ could not
    // match it.
    EXPECT_TRUE(std::isnan(*parse_f64("NaN")));
    // These are refused: mantissas with no digits ("." and "e5"), exponents with no digits ("1e",
    // "1e+"), spaces, hex floats, NaN payloads, comma decimals and the truncated word "infinit".
    for (const char* bad : {"", "N/A", ".", "e5", "1e", "1e+", " 1", "1 ", "0x1p3", "nan(1)", "1,5", "infinit"}) {
        EXPECT_FALSE(parse_f64(bad).has_value()) << bad;
    }
}

// parse_time_seconds reads clock texts of the form [H:]M:S[.frac] and plain seconds with an
// optional ms, us or s suffix. For example, "01:02:03.250" is 3600 + 120 + 3.25 = 3723.25,
// "62500ms" is 62.5 and "1500000us" is 1.5. Hours have no upper bound ("100:00:00" gives 360000),
// and "2:03" is minutes and seconds, giving 123.
TEST(NumberReaders, TimeTextsAsFFmpegReadsADuration) {
    struct {
        const char* text;
        double seconds;
    } times[] = {{"00:00:05.500", 5.5},
                 {"01:02:03.250", 3723.25},
                 {"100:00:00", 360000},
                 {"2:03", 123},
                 {"62.5", 62.5},
                 {"5", 5},
                 {"5.", 5},
                 {"-1.5", -1.5},
                 {"62500ms", 62.5},
                 {"1500000us", 1.5},
                 {"7s", 7},
                 {"00:00:05.021000000", 5.021},
                 {"0:0:0.000001", 0.000001}};
    for (const auto& c : times) {
        ASSERT_TRUE(parse_time_seconds(c.text).has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*parse_time_seconds(c.text), c.seconds) << c.text;
    }
    // These are refused: a bare minus, a leading plus, a point with no digit before it, and four
    // fields. Minutes or seconds of 60 are refused, and "75:00" fails because its first field
    // counts as minutes. A seconds field of 234, a second point, spaces, the unknown suffix "m",
    // exponents, a negative field after a colon, hex and "N/A" are refused too.
    for (const char* bad : {"", "-", ".5", "1:2:3:4", "00:60:00", "00:00:60", "75:00", "1:234", "1.5.5", "5 ", " 5",
                            "5m", "1e3", "+5", "00:-1:00", "0x10", "N/A"}) {
        EXPECT_FALSE(parse_time_seconds(bad).has_value()) << bad;
    }
}

// trim_unicode_space removes whitespace from both ends only, including multi-byte Unicode spaces.
// Inner spaces survive ("a b"), and text made only of spaces becomes empty.
TEST(NumberReaders, TrimUnicodeSpace) {
    EXPECT_EQ(trim_unicode_space("12.5\r\n"), "12.5");
    EXPECT_EQ(trim_unicode_space("\xE3\x80\x80 12.5\xC2\xA0\t"), "12.5");  // ideographic and no-break space
    EXPECT_EQ(trim_unicode_space(" \n "), "");
    EXPECT_EQ(trim_unicode_space("a b"), "a b");
    // A multi-byte sequence that is not a space comes back unchanged.
    EXPECT_EQ(trim_unicode_space("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
    // An overlong form of a space is no space: it is not UTF-8 at all.
    EXPECT_EQ(trim_unicode_space("\xC0\xA0z\xE0\x80\xA0"), "\xC0\xA0z\xE0\x80\xA0");
}

// Builds the text ffprobe would print, with streams and format sections. The default format holds
// a 2.5 s duration. dump(2) indents the text, so the parser sees multi-line input as it would from
// the tool.
std::string probe_text(json streams, json format = json{{"duration", "2.500000"}}) {
    json root = json::object();
    root["streams"] = std::move(streams);
    root["format"] = std::move(format);
    return root.dump(2);
}

// The two rates differ on purpose: r_frame_rate is 30000/1001 and avg_frame_rate is 2997/100. This
// lets each test tell which field fed which member of the record.
json video_stream() {
    return {{"index", 0},
            {"codec_name", "h264"},
            {"profile", "High"},
            {"codec_type", "video"},
            {"width", 1920},
            {"height", 1080},
            {"sample_aspect_ratio", "1:1"},
            {"pix_fmt", "yuv420p"},
            {"r_frame_rate", "30000/1001"},
            {"avg_frame_rate", "2997/100"}};
}

// sample_rate is a string and channels a number, the types ffprobe prints for them.
json audio_stream() {
    return {{"index", 1},    {"codec_name", "aac"},       {"codec_type", "audio"}, {"sample_rate", "48000"},
            {"channels", 2}, {"channel_layout", "stereo"}};
}

// Three entries must be skipped: a non-object, a data stream and an empty object. The audio stream
// comes before the video stream. The later second video (width 640) and second audio (mp3) must
// not override the first stream of their kind.
TEST(ProbeJson, FillsEveryFieldFromTheFirstStreamsOfEachKind) {
    json second_video = video_stream();
    second_video["width"] = 640;
    json second_audio = audio_stream();
    second_audio["codec_name"] = "mp3";
    const auto probe =
        probe_result_from_json(probe_text({json("not an object"), json{{"codec_type", "data"}}, json::object(),
                                           audio_stream(), video_stream(), second_video, second_audio}));
    // "2.500000" seconds becomes 2500 milliseconds.
    EXPECT_DOUBLE_EQ(probe.durationMs, 2500);
    EXPECT_EQ(probe.width, 1920u);
    EXPECT_EQ(probe.height, 1080u);
    EXPECT_EQ(probe.rFpsNum, 30000u);
    EXPECT_EQ(probe.rFpsDen, 1001u);
    EXPECT_EQ(probe.avgFpsNum, 2997u);
    EXPECT_EQ(probe.avgFpsDen, 100u);
    EXPECT_EQ(probe.vCodec, "h264");
    EXPECT_EQ(probe.vProfile, "High");
    EXPECT_EQ(probe.pixFmt, "yuv420p");
    EXPECT_EQ(probe.sar, "1:1");
    // Rotation stays 0 because the stream has neither side data nor a rotate tag.
    EXPECT_EQ(probe.rotation, 0);
    EXPECT_TRUE(probe.hasAudio);
    EXPECT_EQ(probe.aCodec, "aac");
    EXPECT_EQ(probe.aSampleRate, 48000u);
    EXPECT_EQ(probe.aChannels, 2u);
    EXPECT_EQ(probe.aChannelLayout, "stereo");

    // The record's fields in their order.
    const auto encoded = to_json(probe).dump();
    // The exact string fixes the member order, and shows that durationMs is written as a double
    // (2500.0) while the counts are written as integers.
    EXPECT_EQ(encoded,
              "{\"durationMs\":2500.0,\"width\":1920,\"height\":1080,\"rFpsNum\":30000,\"rFpsDen\":1001,"
              "\"avgFpsNum\":2997,\"avgFpsDen\":100,\"vCodec\":\"h264\",\"vProfile\":\"High\",\"pixFmt\":\"yuv420p\","
              "\"sar\":\"1:1\",\"rotation\":0,\"hasAudio\":true,\"aCodec\":\"aac\",\"aSampleRate\":48000,"
              "\"aChannels\":2,\"aChannelLayout\":\"stereo\"}");
}

// Values of the wrong JSON type are dropped rather than converted: a float width, a negative
// height, a numeric codec name and a numeric r_frame_rate. "0/0" falls back to a denominator of 1.
// sar stays empty because the stream has no sample_aspect_ratio key.
TEST(ProbeJson, MissingOrOddValuesTakeTheirDefaults) {
    json odd = {{"codec_type", "video"}, {"width", 1920.0},         {"height", -1},  {"codec_name", 7},
                {"r_frame_rate", 30},    {"avg_frame_rate", "0/0"}, {"sar", nullptr}};
    const auto probe = probe_result_from_json(probe_text({odd}, json{{"duration", "N/A"}}));
    EXPECT_EQ(probe.durationMs, 0);
    EXPECT_EQ(probe.width, 0u);
    EXPECT_EQ(probe.height, 0u);
    EXPECT_EQ(probe.vCodec, "");
    EXPECT_EQ(probe.sar, "");
    EXPECT_EQ(probe.rFpsNum, 0u);
    EXPECT_EQ(probe.rFpsDen, 1u);
    EXPECT_EQ(probe.avgFpsDen, 1u);
    EXPECT_FALSE(probe.hasAudio);
    // With no audio stream, each optional audio member is written as an explicit null rather than
    // left out.
    const auto encoded = to_json(probe);
    for (const char* key : {"aCodec", "aSampleRate", "aChannels", "aChannelLayout"}) {
        EXPECT_TRUE(encoded[key].is_null()) << key;
    }

    // A width beyond 32 bits keeps its low 32 bits.
    json wide = video_stream();
    // 4294967296 + 640 = 4294967936; cut to 32 bits, that is 640.
    wide["width"] = 4294967296ull + 640;
    EXPECT_EQ(probe_result_from_json(probe_text({wide})).width, 640u);
}

// field_order maps "progressive", "tt" and "bb" to their own values and both mixed orders, "tb"
// and "bt", to interlaced. A colour text is copied as given, but "unknown" or a non-string leaves
// it empty.
TEST(ProbeJson, ScanAndColourOfThePicture) {
    struct {
        json entries;
        FieldOrder order;
        std::string transfer;
    } cases[] = {
        {{{"field_order", "progressive"}, {"color_transfer", "bt709"}}, FieldOrder::progressive, "bt709"},
        {{{"field_order", "tt"}}, FieldOrder::top_first, ""},
        {{{"field_order", "bb"}}, FieldOrder::bottom_first, ""},
        {{{"field_order", "tb"}}, FieldOrder::interlaced, ""},
        {{{"field_order", "bt"}}, FieldOrder::interlaced, ""},
        // Only the pictures can tell a scan the probe does not name.
        {{{"field_order", "unknown"}, {"color_transfer", "unknown"}}, FieldOrder::unknown, ""},
        {json::object(), FieldOrder::unknown, ""},
        {{{"field_order", 1}, {"color_transfer", 16}}, FieldOrder::unknown, ""},
        {{{"field_order", "progressive"}, {"color_transfer", "smpte2084"}}, FieldOrder::progressive, "smpte2084"},
    };
    for (const auto& c : cases) {
        json video = video_stream();
        // update writes each case's keys over the base stream, replacing any key of the same name.
        video.update(c.entries);
        const SourceFacts facts = source_facts_from_json(probe_text({video}));
        EXPECT_EQ(facts.picture.field_order, c.order) << c.entries.dump();
        EXPECT_EQ(facts.picture.color_transfer, c.transfer) << c.entries.dump();
    }
    json phone = video_stream();
    phone.update({{"color_primaries", "bt2020"},
                  {"color_transfer", "arib-std-b67"},
                  {"color_space", "bt2020nc"},
                  {"color_range", "tv"}});
    // The audio stream is listed first, so the traits must come from the first video stream and
    // not from stream 0.
    const PictureTraits traits = source_facts_from_json(probe_text({audio_stream(), phone})).picture;
    EXPECT_EQ(traits.color_primaries, "bt2020");
    EXPECT_EQ(traits.color_transfer, "arib-std-b67");
    EXPECT_EQ(traits.color_space, "bt2020nc");
    EXPECT_EQ(traits.color_range, "tv");
}

// Only a string duration that parse_f64 accepts whole counts. "12.345" gives 12345 ms. A number,
// "N/A", a missing key, a format that is not an object, and a leading space all leave 0.
TEST(ProbeJson, DurationTexts) {
    struct {
        json format;
        double ms;
    } cases[] = {
        {json{{"duration", "12.345"}}, 12345}, {json{{"duration", "N/A"}}, 0}, {json::object(), 0},
        {json{{"duration", 3.5}}, 0},  // not a string
        {json("format as text"), 0},           {json{{"duration", " 1"}}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(probe_result_from_json(probe_text({video_stream()}, c.format)).durationMs, c.ms)
            << c.format.dump();
    }
    // "inf" passes the float reader, so the record holds an infinite duration rather than 0.
    const auto infinite = probe_result_from_json(probe_text({video_stream()}, json{{"duration", "inf"}}));
    EXPECT_TRUE(std::isinf(infinite.durationMs));
    // to_json keeps the infinity as a JSON number; encode_json is the step that writes it out as
    // null.
    EXPECT_TRUE(to_json(infinite)["durationMs"].is_number());
    EXPECT_NE(encode_json(to_json(infinite)).find("\"durationMs\":null,"), std::string::npos);
}

TEST(ProbeJson, RotationComesFromTheDisplayMatrixBeforeTheTag) {
    auto with = [](json side_data, json tags) {
        json s = video_stream();
        if (!side_data.is_null()) s["side_data_list"] = side_data;
        if (!tags.is_null()) s["tags"] = tags;
        return probe_result_from_json(probe_text({s})).rotation;
    };
    const json matrix_minus_90 = json::array({{{"side_data_type", "Display Matrix"}, {"rotation", -90}}});
    EXPECT_EQ(with(matrix_minus_90, json{{"rotate", "90"}}), -90);
    EXPECT_EQ(with(json::array({{{"side_data_type", "Display Matrix"}, {"rotation", 90.5}}}), json{{"rotate", "90"}}),
              90);
    EXPECT_EQ(with(json::array({{{"side_data_type", "Display Matrix"}, {"rotation", 90.5}}}), json{{"rotate", " 90"}}),
              0);
    // Only the first Display Matrix entry counts.
    EXPECT_EQ(with(json::array({{{"side_data_type", "Spherical"}, {"rotation", 5}},
                                {{"side_data_type", "Display Matrix"}, {"rotation", 180}},
                                {{"side_data_type", "Display Matrix"}, {"rotation", 90}}}),
                   nullptr),
              180);
    // The side data type must match case for case, so "display matrix" is ignored.
    EXPECT_EQ(with(json::array({{{"side_data_type", "display matrix"}, {"rotation", 90}}}), nullptr), 0);
    // A side_data_list that is an object rather than an array is skipped, so the tag's 270
    // applies.
    EXPECT_EQ(with(json{{"side_data_type", "Display Matrix"}, {"rotation", 90}}, json{{"rotate", "270"}}), 270);
    // A numeric rotate tag is ignored; only string tags are read.
    EXPECT_EQ(with(nullptr, json{{"rotate", 90}}), 0);
    EXPECT_EQ(with(nullptr, json{{"rotate", "-270"}}), -270);
    EXPECT_EQ(with(nullptr, nullptr), 0);
    // The 64-bit value is kept to its low 32 bits.
    EXPECT_EQ(with(json::array({{{"side_data_type", "Display Matrix"}, {"rotation", 4294967296ll + 90}}}), nullptr),
              90);

    // With null input, rotation_from_side_data returns nullopt rather than throwing.
    // rotation_from_tags takes the whole stream and finds its tags object itself.
    EXPECT_EQ(rotation_from_side_data(nullptr), std::nullopt);
    EXPECT_EQ(rotation_from_tags(json{{"tags", {{"rotate", "+90"}}}}), 90);
}

// sample_rate counts only as a string that parse_u32 accepts whole. A number, decimal text, empty
// text or a value past 32 bits leaves aSampleRate empty.
TEST(ProbeJson, AudioSampleRatesAreIntegerTexts) {
    struct {
        json value;
        std::optional<std::uint32_t> rate;
    } cases[] = {{"48000", 48000u},     {"+44100", 44100u},       {"", std::nullopt}, {"4294967296", std::nullopt},
                 {48000, std::nullopt}, {"44100.0", std::nullopt}};
    for (const auto& c : cases) {
        json a = audio_stream();
        a["sample_rate"] = c.value;
        EXPECT_EQ(probe_result_from_json(probe_text({video_stream(), a})).aSampleRate, c.rate) << c.value.dump();
    }
    // A stream marked only as audio still sets hasAudio. The negative channel count is not kept,
    // and names that are absent stay empty.
    json bare_audio = {{"codec_type", "audio"}, {"channels", -2}};
    const auto probe = probe_result_from_json(probe_text({video_stream(), bare_audio}));
    EXPECT_TRUE(probe.hasAudio);
    EXPECT_EQ(probe.aCodec, std::nullopt);
    EXPECT_EQ(probe.aChannels, std::nullopt);
    EXPECT_EQ(probe.aChannelLayout, std::nullopt);
}

// The sound is the first audio stream whose disposition.default is the integer 1; if there is
// none, it is the first audio stream. A string "1" does not count. sound_track is the position
// among audio streams only: in the fifth case opus is the fifth stream overall but audio track 2.
TEST(ProbeJson, TheSoundIsTheDefaultTrackElseTheFirst) {
    auto sound = [](const char* codec, json disposition) {
        json a = audio_stream();
        a["codec_name"] = codec;
        if (!disposition.is_null()) a["disposition"] = disposition;
        return a;
    };
    const json not_default = {{"default", 0}};
    const json is_default = {{"default", 1}};
    struct {
        json streams;
        std::optional<std::string> codec;
        std::optional<std::uint32_t> track;
    } cases[] = {
        {{video_stream(), sound("aac", not_default), sound("mp3", is_default)}, "mp3", 1u},
        {{video_stream(), sound("aac", is_default), sound("mp3", is_default)}, "aac", 0u},
        {{video_stream(), sound("aac", not_default), sound("mp3", not_default)}, "aac", 0u},
        {{video_stream(), sound("aac", nullptr), sound("mp3", {{"default", "1"}})}, "aac", 0u},
        // Counted among the sound tracks only.
        {{sound("aac", not_default), video_stream(), json{{"codec_type", "data"}}, sound("mp3", not_default),
          sound("opus", is_default)},
         "opus",
         2u},
        {{video_stream()}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const SourceFacts facts = source_facts_from_json(probe_text(c.streams));
        EXPECT_EQ(facts.probe.aCodec, c.codec) << c.streams.dump();
        EXPECT_EQ(facts.sound_track, c.track) << c.streams.dump();
    }
}

TEST(ProbeJson, WhereThePictureEndsOnTheClockThatSeekingCounts) {
    auto video = [](json fields) {
        json v = video_stream();
        v.update(fields);
        return v;
    };
    struct {
        const char* name;
        json video;
        json format;
        std::optional<double> end;
    } cases[] = {
        {"MP4", video({{"start_time", "0.000000"}, {"duration", "5.000000"}}), json{{"start_time", "0.000000"}}, 5.0},
        {"MPEG-TS, whose clock starts late", video({{"start_time", "1.466667"}, {"duration", "2.000000"}}),
         json{{"start_time", "1.445333"}}, 2.021334},
        {"Matroska, whose tag is the end time",
         video({{"start_time", "0.021000"}, {"tags", {{"DURATION", "00:00:05.021000000"}}}}),
         json{{"start_time", "0.000000"}}, 5.021},
        {"WebM, whose clock starts early", video({{"tags", {{"DURATION", "00:00:02.007000000"}}}}),
         json{{"start_time", "-0.007000"}}, 2.014},
        {"no start time: the file's", video({{"duration", "3.000000"}}), json{{"start_time", "1.000000"}}, 3.0},
        {"nothing known", video({{"duration", "N/A"}}), json::object(), std::nullopt},
        {"an unreadable tag", video({{"tags", {{"DURATION", "soon"}}}}), json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto end = source_facts_from_json(probe_text({c.video}, c.format)).picture_end;
        ASSERT_EQ(end.has_value(), c.end.has_value()) << c.name;
        if (end) {
            // The 1e-9 tolerance absorbs rounding in the additions and subtractions.
            EXPECT_NEAR(*end, *c.end, 1e-9) << c.name;
        }
    }
}

// The format section is checked first, so an array, or an object missing both sections, fails with
// the format message. A null format passes that check. A streams value that is not an array fails
// next. A streams array with no video stream gives the third message. Whitespace after the JSON is
// accepted.
TEST(ProbeJson, FailureTexts) {
    struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"[1, 2]", "ffprobe 输出缺 format"},
        {"{\"streams\": []}", "ffprobe 输出缺 format"},
        {"{}", "ffprobe 输出缺 format"},
        {"{\"format\": null}", "ffprobe 输出缺 streams"},
        {"{\"format\": {}, \"streams\": {}}", "ffprobe 输出缺 streams"},
        {probe_text({audio_stream()}), "找不到视频流"},
        {probe_text(json::array()), "找不到视频流"},
        {"{\"format\": {}, \"streams\": [{\"codec_type\": \"video\"}]} \r\n\t", ""},
    };
    for (const auto& c : cases) {
        try {
            probe_result_from_json(c.text);
            // An empty expected error marks text that must parse; a non-empty one reaching this
            // line fails the case.
            EXPECT_EQ(c.error, "") << c.text;
        } catch (const CommandError& error) {
            EXPECT_EQ(error.what(), c.error) << c.text;
        }
    }
    // A number the reader cannot hold is a malformed answer like any other.
    for (const char* out_of_range : {"{\"format\": {}, \"streams\": [{\"codec_type\": \"video\", \"width\": 1e999}]}",
                                     "{\"format\": {\"size\": -1e999}, \"streams\": []}"}) {
        try {
            probe_result_from_json(out_of_range);
            ADD_FAILURE() << out_of_range;
        } catch (const CommandError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("解析 ffprobe JSON 失败: number overflow parsing '", 0), 0u)
                << error.what();
        }
    }
    // Each of these is a syntax error: empty text, an unclosed object, trailing text and a stray
    // comma. The message must carry the prefix together with the parser's line and column.
    for (const char* bad : {"", "{\"format\": {}", "{} x", "{\"format\": {},\n \"streams\": [,]}"}) {
        try {
            probe_result_from_json(bad);
            ADD_FAILURE() << bad;
        } catch (const CommandError& error) {
            const std::string text = error.what();
            EXPECT_EQ(text.rfind("解析 ffprobe JSON 失败: ", 0), 0u) << text;
            EXPECT_NE(text.find("line"), std::string::npos) << text;
            EXPECT_NE(text.find("column"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace tessaline
