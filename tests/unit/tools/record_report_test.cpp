#include "record/record_report.h"

#include <gtest/gtest.h>

#include <set>

namespace receiver {
namespace {

RecordReport Complete() {
    RecordReport report;
    report.exitCode = ExitCode::kComplete;
    report.url = "http://radio/";
    report.output = "a.wav";
    report.format = {44100, 2};
    report.frames = 88200;
    report.startSample = 44100;
    report.program = receiver::Program{44100, 132300, 44100, 0, "outro"};
    report.matches = {{"jingle", "start", 44100, 50000, 0.0123}};
    return report;
}

}  // namespace

TEST(RecordReport, TheSummaryTellsWhatWhereWhyAndHowSure) {
    EXPECT_EQ(SummaryLines(Complete()),
              (std::vector<std::string>{
                  "Recorded 00:00:02.000 to a.wav, samples 44100 to 132300 (00:00:01.000 to "
                  "00:00:03.000)",
                  "The start was jingle, with a bit error rate of 0.0123 (a match needs 0.14 or "
                  "less)",
                  "Complete: it ended with the end recording"}));
}

TEST(RecordReport, AnIncompleteRecordingTellsWhy) {
    RecordReport report = Complete();
    report.exitCode = ExitCode::kInterrupted;
    report.message = "interrupted";
    EXPECT_EQ(SummaryLines(report).back(), "Incomplete: interrupted");
}

TEST(RecordReport, NothingRecordedTellsWhy) {
    RecordReport report;
    report.message = "no start";
    EXPECT_EQ(SummaryLines(report), (std::vector<std::string>{"Nothing was recorded: no start"}));
}

TEST(RecordReport, TheSidecarCarriesSourceSamplesReasonAndMatches) {
    const nlohmann::json json = ToJson(Complete());
    EXPECT_EQ(json["source"], "http://radio/");
    EXPECT_EQ(json["outcome"], "complete");
    EXPECT_EQ(json["complete"], true);
    EXPECT_EQ(json["startSample"], 44100);
    EXPECT_EQ(json["endSample"], 132300);
    EXPECT_EQ(json["program"]["reason"], "outro");
    EXPECT_EQ(json["matches"][0]["referenceId"], "jingle");
    EXPECT_EQ(json["matches"][0]["ber"], 0.0123);
    EXPECT_EQ(json["channels"], 2);
}

TEST(RecordReport, EveryExitCodeHasAnOutcomeOfItsOwn) {
    std::set<std::string> outcomes;
    for (int code = 0; code <= 6; ++code) {
        if (code == static_cast<int>(ExitCode::kUsage)) continue;  // nothing is recorded then
        RecordReport report = Complete();
        report.exitCode = static_cast<ExitCode>(code);
        outcomes.insert(ToJson(report)["outcome"]);
    }
    EXPECT_EQ(outcomes.size(), 6u);
}

TEST(RecordReport, EventsAreTold) {
    receiver::Event event;
    event.body = receiver::DetectedEvent{{"jingle", "start", 66150, 70000, 0.05}};
    EXPECT_EQ(DescribeEvent(event),
              "Heard start recording jingle at 00:00:01.500 (bit error rate 0.0500)");
    event.body = receiver::ReadyEvent{"pcm-pipe://x", 66150};
    EXPECT_EQ(DescribeEvent(event), "Recording from sample 66150 (00:00:01.500)");
    event.body = receiver::UnknownEvent{};
    EXPECT_EQ(DescribeEvent(event), "");
}

TEST(RecordReport, OnlyAnErrorOfTheSessionIsExplained) {
    receiver::Event event;
    receiver::FinishedEvent finished;
    finished.session.reason = "error";
    finished.session.message = "why";
    event.body = finished;
    EXPECT_EQ(DescribeEvent(event), "The session has finished: error (why)");
    finished.session.reason = "cancelled";
    event.body = finished;
    EXPECT_EQ(DescribeEvent(event), "The session has finished: cancelled");
}

TEST(RecordReport, AProgramThatEndsBeforeItBeginsIsNoUnderflow) {
    receiver::Event event;
    event.body = receiver::ProgramEndEvent{{100, 50, 44100, 0, "interrupted"}};
    EXPECT_NE(DescribeEvent(event).find("after 00:00:00.000"), std::string::npos);
}

TEST(RecordReport, TimesAreUtcInIsoForm) {
    const std::string now = UtcNow();
    ASSERT_EQ(now.size(), 24u);
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now.back(), 'Z');
}

TEST(RecordReport, TheReasonIsTheProgramsOnlyWhenItIsComplete) {
    RecordReport report = Complete();
    EXPECT_EQ(EndReason(report), "outro");
    report.exitCode = ExitCode::kSourceError;
    EXPECT_EQ(EndReason(report), "source-error");
    EXPECT_EQ(ToJson(report)["reason"], "source-error");
    report = Complete();
    report.program.reset();
    EXPECT_EQ(EndReason(report), "source_ended");
}

TEST(RecordReport, APasswordInTheUrlIsNotPassedOn) {
    EXPECT_EQ(PublicUrl("http://me:secret@radio:8000/live"), "http://radio:8000/live");
    EXPECT_EQ(PublicUrl("https://me:p@ss@radio"), "https://radio");
    EXPECT_EQ(PublicUrl("http://radio/a@b?c=d@e"), "http://radio/a@b?c=d@e");
    EXPECT_EQ(PublicUrl("radio"), "radio");
}

}  // namespace receiver
