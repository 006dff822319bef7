#include "receiver_record/metrics/metrics_gathering.h"

#include <gtest/gtest.h>

#include <tuple>

#include "unit/tools/receiver_record/complete_report.h"
#include "wire/messages.h"

namespace receiver {
namespace {

constexpr double kNow = 1700000000;

std::vector<Reference> References() {
    return {{"jingle", Role::kStart, "/jingle.wav"}, {"outro", Role::kEnd, "/outro.wav"}};
}

class MetricsGatheringTest : public testing::Test {
protected:
    const RecordMetrics& Metrics() const { return gathering_.Metrics(); }
    const RecordMetrics& Note() {
        gathering_.Note(moment_, kNow);
        return Metrics();
    }
    RecorderState StateAs(const std::string& told) {
        moment_.session.state = told;
        return Note().state;
    }
    void Hear(const std::string& id, double ber) {
        moment_.session.matches.push_back({id, Role::kStart, 0, 0, ber});
    }
    void Resume(uint64_t outageMs, uint64_t lostFrames) {
        moment_.session.notes.Add(
            Resumption{.sample = 1, .outageMs = outageMs, .lostFrames = lostFrames});
    }
    // The moment of another recording, or another attempt at one.
    void Another(bool isRecording = true) {
        moment_ = {};
        if (isRecording) {
            gathering_.BeginRecording();
        } else {
            gathering_.BeginSession(false);
        }
    }

    MetricsGathering gathering_{"news", "http://me:secret@Radio.example:8000/live?token=1",
                                References(), kNow};
    RecordMoment moment_;
};

}  // namespace

TEST_F(MetricsGatheringTest, TheStreamIsNamedByItsHostAlone) {
    EXPECT_EQ(Metrics().stream, "radio.example");
    EXPECT_EQ(HostOf("https://radio.example"), "radio.example");
    EXPECT_EQ(HostOf("http://radio.example/a:b@c"), "radio.example");
    EXPECT_EQ(HostOf("http://radio.example?password=a@b"), "radio.example");
    EXPECT_EQ(HostOf("http://[2001:DB8::1]:8000/live"), "[2001:db8::1]");
    EXPECT_EQ(HostOf("http://[2001:db8::1]/live"), "[2001:db8::1]");
}

TEST_F(MetricsGatheringTest, EveryReferenceIsThereBeforeItIsHeard) {
    ASSERT_EQ(Metrics().references.size(), 2u);
    EXPECT_EQ(Metrics().references[0].id, "jingle");
    EXPECT_EQ(Metrics().references[1].role, Role::kEnd);
    EXPECT_EQ(Metrics().references[0].matches, 0u);
    EXPECT_FALSE(Metrics().references[0].last);
}

TEST_F(MetricsGatheringTest, TheStateIsTheSessions) {
    using enum RecorderState;
    for (const auto& [told, state] :
         std::vector<std::pair<std::string, RecorderState>>{{"", kStarting},
                                                            {kShownStarting, kStarting},
                                                            {kStatePreparing, kConnecting},
                                                            {kStateScanning, kScanning},
                                                            {kStateReady, kRecording},
                                                            {kStateOpened, kRecording},
                                                            {kShownRecording, kRecording},
                                                            {kShownDraining, kDraining},
                                                            {kStateCancelling, kStopping},
                                                            {kStateStopping, kStopping},
                                                            {kStateFinished, kFinishing}}) {
        EXPECT_EQ(StateAs(told), state) << told;
    }
    moment_.isStopping = true;
    EXPECT_EQ(StateAs(kShownRecording), kStopping);
    moment_.session.finished = SessionRecord::End{};
    EXPECT_EQ(StateAs(kStateFinished), kFinishing);
    moment_.isWaiting = true;
    EXPECT_EQ(StateAs(kStateFinished), kWaiting);
}

TEST_F(MetricsGatheringTest, MatchesAreCountedOfEachReference) {
    Hear("jingle", 0.1);
    Hear("jingle", 0.02);
    Note();
    EXPECT_EQ(Metrics().references[0].matches, 2u);
    ASSERT_TRUE(Metrics().references[0].last);
    EXPECT_EQ(Metrics().references[0].last->ber, 0.02);
    EXPECT_EQ(Metrics().references[0].last->time, kNow);
    EXPECT_EQ(Metrics().references[1].matches, 0u);
    gathering_.Note(moment_, kNow + 5);
    EXPECT_EQ(Metrics().references[0].last->time, kNow) << "nothing was heard anew";
    Another();
    Hear("jingle", 0.05);
    Note();
    EXPECT_EQ(Metrics().references[0].matches, 3u);
    EXPECT_EQ(Metrics().references[0].last->ber, 0.05);
}

TEST_F(MetricsGatheringTest, TheStreamIsWhatTheReceiverToldOrWhatHasComeOfIt) {
    BufferStatistics buffer;
    buffer.nextSample = 441000;
    buffer.sampleRate = 44100;
    buffer.blockAlign = 4;
    buffer.availableBytes = 88200;
    gathering_.NoteBuffer(buffer);
    EXPECT_EQ(Note().streamSeconds, 10);
    EXPECT_EQ(Metrics().bufferSeconds, 0.5);
    moment_.session.servedSample = 441000;
    moment_.audio.framesReceived = 44100;
    EXPECT_EQ(Note().streamSeconds, 11);
    Another(false);
    EXPECT_FALSE(Metrics().bufferSeconds);
    EXPECT_EQ(Note().streamSeconds, 11);
    gathering_.NoteBuffer(buffer);
    EXPECT_EQ(Note().streamSeconds, 21);
}

TEST_F(MetricsGatheringTest, ASessionThatGoesOnInAnotherIsCountedOnce) {
    Resume(1000, 44100);
    Hear("jingle", 0.1);
    moment_.audio.framesReceived = 44100;
    Note();
    moment_.isContinued = true;
    gathering_.BeginSession(true);
    Note();
    EXPECT_EQ(Metrics().reconnections, 1u);
    EXPECT_EQ(Metrics().references[0].matches, 1u);
    EXPECT_EQ(Metrics().streamSeconds, 1) << "the receiver tells the rest";
}

TEST_F(MetricsGatheringTest, LossesAddUpOverSessionsAndRecordings) {
    Resume(1500, 22050);
    Resume(500, 0);
    moment_.session.notes.Add(DamagedEvent{});
    Note();
    EXPECT_EQ(Metrics().reconnections, 2u);
    EXPECT_EQ(Metrics().outageSeconds, 2);
    EXPECT_EQ(Metrics().gaps, 1u);
    EXPECT_EQ(Metrics().lostSeconds, 0.5);
    EXPECT_EQ(Metrics().damages, 1u);
    for (const bool isRecording : {true, false}) {
        Another(isRecording);
        Resume(1500, 22050);
        Resume(1500, 22050);
        Resume(1500, 22050);
        Note();
    }
    EXPECT_EQ(Metrics().reconnections, 8u);
    EXPECT_EQ(Metrics().gaps, 7u);
    EXPECT_EQ(Metrics().lostSeconds, 3.5);
}

TEST_F(MetricsGatheringTest, LossesThatAreNoLongerKeptStayCounted) {
    for (size_t i = 0; i < StreamNotes::kMaxKept + 10; ++i) Resume(1, 1);
    EXPECT_EQ(Note().gaps, StreamNotes::kMaxKept + 10);
}

TEST_F(MetricsGatheringTest, WhatWasWrittenAddsUpOverRecordings) {
    moment_.audio.format = {44100, 2};
    moment_.audio.framesWritten = 44100;
    moment_.writtenBytes = 176400;
    Note();
    Another();
    moment_.audio.framesWritten = 88200;
    moment_.writtenBytes = 352800;
    Note();
    EXPECT_EQ(Metrics().writtenSeconds, 3);
    EXPECT_EQ(Metrics().writtenBytes, 529200u);
    Another(false);  // another attempt, before anything has come
    Note();
    EXPECT_EQ(Metrics().writtenBytes, 529200u);
}

TEST_F(MetricsGatheringTest, ThePositionIsInTheProgrammeWhileThereIsOne) {
    EXPECT_FALSE(Note().programSeconds);
    moment_.audio.format = {44100, 2};
    moment_.audio.framesQueued = 44100;
    EXPECT_EQ(Note().programSeconds, 1);
    EXPECT_FALSE(Metrics().programLength);
    moment_.session.program = Program{44100, 132300, 44100, 0, kEndOutro};
    EXPECT_EQ(Note().programLength, 2);
    gathering_.EndRecording(CompleteReport(), kNow);
    EXPECT_FALSE(Metrics().programSeconds);
    EXPECT_FALSE(Metrics().programLength);
}

TEST_F(MetricsGatheringTest, RecordingsAreCountedByHowTheyEnded) {
    gathering_.EndRecording(CompleteReport(), kNow);
    RecordReport failed = CompleteReport();
    failed.exitCode = ExitCode::kSourceError;
    gathering_.EndRecording(failed, kNow + 60);
    EXPECT_EQ(Metrics().state, RecorderState::kWaiting);
    EXPECT_EQ(Metrics().recordings,
              (std::map<std::string, uint64_t>{{"complete", 1}, {"source-error", 1}}));
    ASSERT_TRUE(Metrics().lastRecording);
    EXPECT_EQ(Metrics().lastRecording->exitCode, ExitCode::kSourceError);
    EXPECT_EQ(Metrics().lastRecording->endReason, "source-error");
    EXPECT_EQ(Metrics().lastRecording->seconds, 2);
    EXPECT_EQ(Metrics().lastRecording->endTime, kNow + 60);
    EXPECT_EQ(Metrics().lastCompleteTime, kNow);
    EXPECT_FALSE(Metrics().exitCode);
    gathering_.End(ExitCode::kSourceError);
    EXPECT_EQ(Metrics().state, RecorderState::kEnded);
    EXPECT_EQ(Metrics().exitCode, ExitCode::kSourceError);
}

}  // namespace receiver
