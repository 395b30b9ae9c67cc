// The recorder as people run it, on the simulated card in simulated time, for what only a process
// shows: the file against the panel's conversion, the signals and other ways it ends, a full disk,
// a second recorder on the card, the plot files and what it refuses.
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QImage>
#include <QLibrary>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <array>
#include <clocale>
#include <csignal>

#include "Random.h"
#include "RecorderProcess.hpp"
#include "Reference.hpp"
#include "RowName.hpp"

namespace qv58163::test {
namespace {

const QString header =
    QStringLiteral("time,elapsed_s,CH00,CH01,CH02,CH03,CH04,CH05,CH06,CH07,status");

// Each read in the trace as its row's channel fields and status: the slots the simulated card
// wrote, by the reference's conversion at the selector positions `positions`, 6 decimals; a
// stopped channel's field is empty, and so is every field of a failed read.
QList<QStringList> expectedFields(const QStringList &trace, const std::array<int, 8> &positions) {
    static const QRegularExpression read(
        QStringLiteral(R"(^QV58163_AD_integral_all_read\(\d+\) = (-?\d+)(?: \[(.*)\])?$)"));
    QList<QStringList> rows;
    for (const QString &line : trace) {
        const QRegularExpressionMatch match = read.match(line);
        if (!match.hasMatch()) {
            continue;
        }
        const QStringList values = match.captured(2).split(QStringLiteral(", "));
        QStringList fields;
        for (int channel = 0; channel < 8; ++channel) {
            const auto volts = reference::convert(
                positions[channel],
                reference::countOfSlot(static_cast<std::int16_t>(values.value(channel).toInt())),
                {});
            fields << (match.captured(1) != QLatin1String("0") || positions[channel] == 4
                           ? QString()
                           : QString::fromStdString(reference::fixed(volts, 6)));
        }
        rows << (fields << match.captured(1));
    }
    return rows;
}

// The CSV's rows after the header, each split into its eleven fields.
QList<QStringList> csvRows(const QStringList &lines) {
    QList<QStringList> rows;
    for (qsizetype k = 1; k < lines.size(); ++k) {
        rows << lines[k].split(QLatin1Char(','));
    }
    return rows;
}

using RecorderRuns = RecorderProcess;

// Run by CTest a second time in a German locale (see CMakeLists.txt), whose decimal comma must not
// reach the file.
TEST_F(RecorderRuns, EachRowHoldsWhatThePanelsConversionMakesOfTheRead) {
    if (qgetenv("LC_ALL").startsWith("de_")) {
        // The application object put the locale into the C library, as the recorder's will.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "German locale missing (LOCPATH?)";
    }
    // Every range, a code shown as stopped (4), and one the panel cannot show (7) set over by
    // --range.
    const RecorderOutcome outcome =
        run({"--count", "40", "--interval", "1", "--range", "7=3", "--range", "6=0", "--output",
             "rec.csv", "--quiet"},
            {"QV58163_SIM_RANGES=0,1,2,3,4,255,1,7", "QV58163_SIM_NOISE=0", "QV58163_SIM_STEP_MS=7",
             "QV58163_SIM_SIGNALS=dc:1.25;sine:amp=4,freq=3;dc:7.5;ramp:amp=9,freq=2;dc:1;dc:3;"
             "dc:-2;triangle:amp=9,freq=1"});
    ASSERT_EQ(outcome.status, 0) << outcome.standardError.toStdString();
    EXPECT_TRUE(outcome.standardError.isEmpty()) << "--quiet";

    const QStringList lines = this->lines("rec.csv");
    // Forty deadlines 1 ms apart: on a busy machine a late wake-up skips some.
    ASSERT_GE(lines.size(), 21);
    EXPECT_EQ(lines[0], header);
    const QList<QStringList> rows = csvRows(lines);
    // Codes 4 and 255 both show as stopped (position 4).
    const QList<QStringList> expected = expectedFields(outcome.trace, {0, 1, 2, 3, 4, 4, 0, 3});
    ASSERT_EQ(expected.size(), rows.size());
    const QRegularExpression time(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));
    const QRegularExpression elapsed(QStringLiteral(R"(^\d+\.\d{6}$)"));
    double previous = 0;
    for (qsizetype k = 0; k < rows.size(); ++k) {
        ASSERT_EQ(rows[k].size(), 11) << lines[k + 1].toStdString();
        EXPECT_TRUE(time.match(rows[k][0]).hasMatch()) << rows[k][0].toStdString();
        EXPECT_TRUE(elapsed.match(rows[k][1]).hasMatch()) << rows[k][1].toStdString();
        EXPECT_GE(rows[k][1].toDouble(), previous);
        previous = rows[k][1].toDouble();
        EXPECT_EQ(rows[k].mid(2), expected[k]) << "row " << k;
    }
    // 1.25 V on 0..5 V is code 1024, 1024 x 5/4095 V.
    EXPECT_EQ(rows[0][2], QStringLiteral("1.250305"));
    EXPECT_TRUE(outcome.trace.contains(QStringLiteral("QV58163_AD_config_set(0, 6, 0) = 0")));
    EXPECT_TRUE(outcome.trace.contains(QStringLiteral("QV58163_AD_config_set(0, 7, 3) = 0")));
    EXPECT_TRUE(outcome.trace.contains(QStringLiteral("QV58163_AD_integral_start(0, 1) = 0")));
    EXPECT_EQ(outcome.trace.mid(outcome.trace.size() - 2),
              QStringList({"QV58163_AD_integral_stop(0) = 0", "QV58163_close() = 0"}));
}

// Seven seconds at 100 ms in slices of 2 s: four files named by their first rows' times, each with
// the header, together one row per read, in order; rec.csv is not written.
TEST_F(RecorderRuns, SplitWritesEachReadOnceIntoTheSliceOfItsTime) {
    const RecorderOutcome outcome =
        run({"--duration", "7", "--split", "2s", "--output", "rec.csv", "--quiet"},
            {"QV58163_SIM_RANGES=0,1,2,3,0,1,2,3"});
    ASSERT_EQ(outcome.status, 0) << outcome.standardError.toStdString();
    EXPECT_FALSE(exists("rec.csv"));
    const QStringList slices =
        QDir(scratch.path()).entryList({"rec-*.csv"}, QDir::Files, QDir::Name);
    ASSERT_EQ(slices.size(), 4) << slices.join(' ').toStdString();
    QList<QStringList> rows;
    for (const QString &name : slices) {
        const QStringList lines = this->lines(qPrintable(name));
        ASSERT_GE(lines.size(), 2) << name.toStdString();
        EXPECT_EQ(lines[0], header);
        const QList<QStringList> slice = csvRows(lines);
        EXPECT_EQ(name, "rec-" + slice[0][0].left(19).remove('-').remove(':') + "Z.csv");
        rows += slice;
    }
    const QList<QStringList> expected = expectedFields(outcome.trace, {0, 1, 2, 3, 0, 1, 2, 3});
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].mid(2), expected[k]) << "row " << k;
    }
}

// Killed (SIGKILL) at random moments, as by a crash: each slice opens with the header and holds
// whole rows, in order, together one per read the card gave; only the very last line of the last
// slice may be cut short (a row, or the header of a slice just begun), and only the last read may
// lack its row. QV58163_KILL_SEED picks the moments (default 1).
TEST_F(RecorderRuns, KilledAtRandomMomentsItLeavesEveryReadsRowWholeButTheLast) {
    std::uint64_t seed = environmentNumber("QV58163_KILL_SEED", 1);
    for (int kill = 0; kill < 12; ++kill) {
        const auto after = static_cast<unsigned long>(splitMix64(&seed) % 2500);
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(after) + " ms");
        const QString folder = QStringLiteral("k%1").arg(kill);
        ASSERT_TRUE(QDir(scratch.path()).mkdir(folder));
        const RecorderOutcome outcome =
            run({"--interval", "10", "--split", "1s", "--output", folder + "/rec.csv", "--quiet"},
                {"QV58163_SIM_RANGES=0,1,2,3,0,1,2,3"}, [after](QProcess &process) {
                    QThread::msleep(after);
                    process.kill();
                });
        const QDir files(path(qPrintable(folder)));
        QList<QStringList> rows;
        bool cut = false;  // a line cut short seen: nothing may follow it
        for (const QString &name : files.entryList({"rec-*.csv"}, QDir::Files, QDir::Name)) {
            ASSERT_FALSE(cut) << name.toStdString() << " after a line cut short";
            const QString text = contents(qPrintable(folder + '/' + name));
            QStringList lines = text.split(QLatin1Char('\n'));
            cut = !lines.takeLast().isEmpty() || lines.isEmpty();  // no line end at the end
            if (!lines.isEmpty()) {
                EXPECT_EQ(lines.takeFirst(), header) << name.toStdString();
            }
            for (const QString &line : lines) {
                rows << line.split(QLatin1Char(','));
                ASSERT_EQ(rows.last().size(), 11) << line.toStdString();
            }
        }
        const QList<QStringList> reads = expectedFields(outcome.trace, {0, 1, 2, 3, 0, 1, 2, 3});
        ASSERT_TRUE(rows.size() == reads.size() || rows.size() + 1 == reads.size())
            << rows.size() << " rows of " << reads.size() << " reads";
        for (qsizetype k = 0; k < rows.size(); ++k) {
            ASSERT_EQ(rows[k].mid(2), reads[k]) << "row " << k;
        }
    }
}

TEST_F(RecorderRuns, AClosedPipeEndsTheRunQuietlyWithTheCardStoppedThenTheDriverClosed) {
    // The reader goes away mid-run: `qv58163-record | head -n 10`.
    QProcess head;
    head.setProgram(QStringLiteral("head"));
    head.setArguments({"-n", "10"});
    reader = &head;
    const RecorderOutcome outcome = run({"--interval", "1"}, {"QV58163_SIM_STEP_MS=1"});
    reader = nullptr;
    EXPECT_TRUE(head.waitForFinished());
    EXPECT_EQ(head.readAllStandardOutput().count('\n'), 10);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.standardError, QString());
    EXPECT_EQ(outcome.trace.mid(outcome.trace.size() - 2),
              QStringList({"QV58163_AD_integral_stop(0) = 0", "QV58163_close() = 0"}));
}

TEST_F(RecorderRuns, OnAFullDiskEachRowIsWholeOrAbsentAndNoPlotIsLeftBehind) {
    // The file size limit stands in for a full disk: writes past it fail, the last one in part.
    childSetUp = [] {
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const RecorderOutcome outcome = run({"--count", "50", "--interval", "1", "--output", "rec.csv",
                                         "--plot", "plot.png", "--quiet"},
                                        {"QV58163_SIM_STEP_MS=1"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.standardError.contains("writing rec.csv failed: File too large"))
        << outcome.standardError.toStdString();
    EXPECT_TRUE(outcome.standardError.contains("cannot write the plot plot.png: File too large"))
        << outcome.standardError.toStdString();
    EXPECT_FALSE(outcome.standardError.contains("libpng")) << outcome.standardError.toStdString();
    EXPECT_TRUE(contents("rec.csv").endsWith('\n'));
    for (const QStringList &row : csvRows(lines("rec.csv"))) {
        EXPECT_EQ(row.size(), 11);
    }
    EXPECT_EQ(QDir(scratch.path()).entryList({"plot*", ".*"}, QDir::Files | QDir::Hidden),
              QStringList())
        << "a plot or a temporary file";
}

// A second recorder on the card is refused, naming the first: the lock is the machine's, whatever
// the runtime folder (the first's is the scratch directory), and the holder is the process the
// kernel names, not a number left in the lock file.
struct SecondRecorder {
    const char *name;
    const char *runtimeFolder;  // in the scratch directory
    const char *lockFileText;   // written over the lock file's, unless empty
};
void PrintTo(const SecondRecorder &row, std::ostream *out) {
    *out << row.name;
}

class RecorderOnAHeldCard : public RecorderProcess,
                            public ::testing::WithParamInterface<SecondRecorder> {};

TEST_P(RecorderOnAHeldCard, IsRefusedNamingTheFirst) {
    QProcess first;
    first.setProcessEnvironment(
        settings({"QV58163_SIM_STEP_MS=1", "XDG_RUNTIME_DIR=" + scratch.path()}));
    first.setWorkingDirectory(scratch.path());
    first.start(program, {"--interval", "10", "--output", "first.csv", "--quiet"});
    ASSERT_TRUE(first.waitForStarted());
    waitForLines("first.csv", 2);
    QFile lock(path("locks/qv58163-card-0.lock"));
    if (*GetParam().lockFileText) {
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly) && lock.write(GetParam().lockFileText) > 0);
    }
    const qint64 firstProcess = first.processId();
    const RecorderOutcome second = run({"--card", "0", "--count", "1", "--output", "rec.csv"},
                                       {"XDG_RUNTIME_DIR=" + path(GetParam().runtimeFolder)});
    ::kill(static_cast<pid_t>(firstProcess), SIGTERM);
    EXPECT_TRUE(first.waitForFinished());
    EXPECT_EQ(second.status, 2);
    EXPECT_TRUE(second.standardError.contains(
        QStringLiteral("card 0 is in use by process %1 (qv58163-record)").arg(firstProcess)))
        << second.standardError.toStdString() << " " << firstProcess;
    EXPECT_FALSE(exists("rec.csv"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecorderOnAHeldCard,
                         ::testing::Values(SecondRecorder{"SameRuntimeFolder", "", ""},
                                           SecondRecorder{"AnotherRuntimeFolder", "locks", ""},
                                           SecondRecorder{"NumberOfNoProcessInTheLockFile", "",
                                                          "2147483647\n"}),
                         RowName());

// Where no lock can be made the recorder refuses (status 2) before it opens the driver, saying
// why, and with --no-lock records; it never writes through the lock file into another file.
struct Unlockable {
    const char *name;
    char kind;  // 'r': a read-only lock folder; 's', 'h': the lock file a symbolic, hard link
    QStringList arguments;
    const char *why;
};
void PrintTo(const Unlockable &row, std::ostream *out) {
    *out << row.name;
}

class RecorderWithoutLock : public RecorderProcess,
                            public ::testing::WithParamInterface<Unlockable> {};

TEST_P(RecorderWithoutLock, RefusesUnlessToldAndNeverWritesThroughTheLockFile) {
    if (geteuid() == 0 && prctl(PR_CAPBSET_READ, CAP_SETPCAP) != 1) {
        GTEST_SKIP() << "root that cannot give up overriding file modes";
    }
    childSetUp = [] { prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0); };  // root obeys modes
    QFile victim(path("victim"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly) && victim.write("kept\n") == 5 && victim.flush());
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("locks")));
    const QByteArray folder = QFile::encodeName(path("locks")),
                     victimName = QFile::encodeName(path("victim"));
    const QByteArray lockFile = folder + "/qv58163-card-0.lock";
    const char kind = GetParam().kind;
    ASSERT_EQ(kind == 'r'   ? chmod(folder.constData(), 0500)
              : kind == 's' ? symlink(victimName.constData(), lockFile.constData())
                            : link(victimName.constData(), lockFile.constData()),
              0);
    for (const bool noLock : {false, true}) {
        const RecorderOutcome outcome = run(
            GetParam().arguments + QStringList{"--count", "1", "--quiet", "--output", "rec.csv"} +
            (noLock ? QStringList{"--no-lock"} : QStringList()));
        EXPECT_EQ(outcome.status, noLock ? 0 : 2);
        EXPECT_TRUE(outcome.standardError.contains(QLatin1String(GetParam().why)))
            << outcome.standardError.toStdString();
        EXPECT_EQ(outcome.trace.isEmpty(), !noLock) << "the driver was opened, or not";
        EXPECT_EQ(lines("rec.csv").size(), noLock ? 2 : 0);
    }
    EXPECT_EQ(contents("victim"), QStringLiteral("kept\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderWithoutLock,
    ::testing::Values(Unlockable{"ReadOnlyFolder", 'r', {}, "takes no new file"},  // no --card
                      Unlockable{"SymbolicLink", 's', {"--card", "0"}, "0.lock is a symbolic link"},
                      Unlockable{"HardLink", 'h', {"--card", "0"}, "0.lock has 2 hard links"}),
    RowName());

// Another takes the plot's or the report's name during the run (a second recorder given the same
// names, a person): theirs stays, the run's file is kept beside it and named, and the status is 1.
struct TakenName {
    const char *what;
    const char *taken;
    const char *kept;
};
void PrintTo(const TakenName &row, std::ostream *out) {
    *out << row.what;
}

class RecorderNameTaken : public RecorderProcess,
                          public ::testing::WithParamInterface<TakenName> {};

TEST_P(RecorderNameTaken, LeavesTheirFileAndKeepsTheRunsBesideIt) {
    const TakenName name = GetParam();
    const RecorderOutcome outcome =
        run({"--interval", "5", "--output", "rec.csv", "--plot", "run.png", "--report", "run.json",
             "--quiet"},
            {"QV58163_SIM_STEP_MS=1"}, [this, name](QProcess &process) {
                waitForLines("rec.csv", 3);
                QFile theirs(path(name.taken));
                EXPECT_TRUE(theirs.open(QIODevice::NewOnly) && theirs.write("theirs") == 6);
                theirs.close();
                ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
            });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(contents(name.taken), QStringLiteral("theirs"));
    EXPECT_TRUE(outcome.standardError.contains(
        QStringLiteral(
            "cannot write the %1 %2: the name was taken during the run; this run's %1 is "
            "kept as %3")
            .arg(QLatin1String(name.what), QLatin1String(name.taken), QLatin1String(name.kept))))
        << outcome.standardError.toStdString();
    EXPECT_GT(contents(name.kept).size(), 100);
}

INSTANTIATE_TEST_SUITE_P(Files, RecorderNameTaken,
                         ::testing::Values(TakenName{"plot", "run.png", "run-1.png"},
                                           TakenName{"report", "run.json", "run-1.json"}),
                         RowName());

// Ctrl+C, SIGTERM and SIGHUP (a closed terminal) end an open-ended run normally: whole rows, one
// per read, the summary, the card stopped and then the driver closed, once.
class RecorderStopped : public RecorderProcess, public ::testing::WithParamInterface<int> {};

TEST_P(RecorderStopped, EndsWithStatusZeroWholeRowsAndTheDriverStoppedThenClosed) {
    const RecorderOutcome outcome =
        run({"--interval", "1", "--output", "rec.csv"}, {"QV58163_SIM_STEP_MS=1"},
            [this](QProcess &process) {
                waitForLines("rec.csv", 31);
                ::kill(static_cast<pid_t>(process.processId()), GetParam());
            });
    EXPECT_EQ(outcome.status, 0) << outcome.standardError.toStdString();
    EXPECT_TRUE(outcome.standardError.contains("samples:")) << outcome.standardError.toStdString();
    const QString text = contents("rec.csv");
    EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
    const QList<QStringList> rows = csvRows(lines("rec.csv"));
    EXPECT_GE(rows.size(), 30);
    for (const QStringList &row : rows) {
        EXPECT_EQ(row.size(), 11);
    }
    EXPECT_EQ(outcome.trace.filter(QStringLiteral("QV58163_AD_integral_all_read")).size(),
              rows.size());
    EXPECT_EQ(outcome.trace.mid(outcome.trace.size() - 2),
              QStringList({"QV58163_AD_integral_stop(0) = 0", "QV58163_close() = 0"}));
    EXPECT_EQ(outcome.trace.count(QStringLiteral("QV58163_close() = 0")), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, RecorderStopped, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(RecorderRuns, AStopDuringASlowStartUpEndsItAtTheNextDriverCall) {
    const RecorderOutcome outcome = run({"--count", "5", "--output", "rec.csv"},
                                        {"QV58163_SIM_DELAY_MS=200"}, [this](QProcess &process) {
                                            waitForLines("calls.trace", 1);
                                            ::kill(static_cast<pid_t>(process.processId()), SIGINT);
                                        });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.standardError.contains("stopped before the first sample"))
        << outcome.standardError.toStdString();
    EXPECT_LT(outcome.trace.filter(QStringLiteral("QV58163_info")).size(), 16) << "probed on";
    EXPECT_EQ(outcome.trace.constLast(), QStringLiteral("QV58163_close() = 0"));
    EXPECT_FALSE(exists("rec.csv"));
}

// What ends a run before it records: the driver or card (2), a range no entry can show (1).
struct EndCase {
    const char *name;
    QStringList arguments;
    QStringList environment;
    int status;
    const char *message;
    QStringList lastCalls;
};
void PrintTo(const EndCase &row, std::ostream *out) {
    *out << row.name;
}

class RecorderEnds : public RecorderProcess, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RecorderEnds, BeforeRecordingWithTheStatusAndNoFile) {
    const EndCase &end = GetParam();
    const RecorderOutcome outcome =
        run(QStringList({"--count", "3", "--interval", "1", "--output", "rec.csv"}) + end.arguments,
            end.environment);
    EXPECT_EQ(outcome.status, end.status);
    EXPECT_TRUE(outcome.standardError.contains(QLatin1String(end.message)))
        << outcome.standardError.toStdString();
    EXPECT_EQ(outcome.trace.mid(outcome.trace.size() - end.lastCalls.size()), end.lastCalls);
    EXPECT_FALSE(outcome.trace.join(QLatin1Char('\n')).contains(QLatin1String("integral_start")));
    EXPECT_FALSE(exists("rec.csv"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderEnds,
    ::testing::Values(EndCase{"DriverFailsToOpen",
                              {},
                              {"QV58163_SIM_INITIAL_STATUS=3"},
                              2,
                              "the driver failed to open (status 3)",
                              {"QV58163_initial() = 3", "QV58163_close() = 0"}},
                      EndCase{"NoCard",
                              {},
                              {"QV58163_SIM_CARDS="},
                              2,
                              "no card answers",
                              {"QV58163_info(15, 0) = -2", "QV58163_close() = 0"}},
                      EndCase{"CardDoesNotAnswer",
                              {"--card", "3"},
                              {"QV58163_SIM_CARDS=2,5"},
                              2,
                              "card 3 does not answer (cards that do: 2, 5)",
                              {"QV58163_info(15, 1477838853) = -2", "QV58163_close() = 0"}},
                      EndCase{"RangeCodeWithNoEntry",
                              {},
                              {"QV58163_SIM_RANGES=1,0,3,2,1,0,9,255"},
                              1,
                              "CH06: the card reports range code 9, which no range has",
                              {"QV58163_AD_config_read(0, 7) = 0 code=255", "QV58163_close() = 0"}},
                      EndCase{"LessFreeSpaceThanMinFree",
                              {"--min-free", "1000000000"},
                              {"QV58163_SIM_RANGES=0,0,0,0,0,0,0,0"},
                              1,
                              "MB free, less than --min-free 1000000000 MB: the run ends",
                              {}}),
    RowName());

TEST_F(RecorderRuns, WithNoDriverBesideItOrOnTheLibraryPathItEndsWithStatus2) {
    if (QLibrary(QStringLiteral("QV58163")).load()) {
        GTEST_SKIP() << "a driver is installed on the system's library path";
    }
    // Alone in a directory, started from the one that holds the simulated driver: the working
    // directory is never searched.
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("alone")));
    ASSERT_TRUE(QFile::copy(program, path("alone/qv58163-record")));
    program = path("alone/qv58163-record");
    QProcess process;
    process.setWorkingDirectory(QStringLiteral(QV58163_RECORDER_DIR));
    process.start(program, {"--count", "1", "--output", path("rec.csv")});
    ASSERT_TRUE(process.waitForFinished());
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("libQV58163.so could not be loaded"));
    EXPECT_FALSE(exists("rec.csv"));
}

TEST_F(RecorderRuns, ADriverWithoutTheStopCallIsRefusedBeforeAnyCall) {
    // The recorder beside a driver that lacks QV58163_AD_integral_stop.
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("no_stop")));
    ASSERT_TRUE(QFile::copy(program, path("no_stop/qv58163-record")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV58163_NO_STOP_DIR "/libQV58163.so"),
                            path("no_stop/libQV58163.so")));
    program = path("no_stop/qv58163-record");
    const RecorderOutcome outcome =
        run({"--count", "3", "--interval", "1", "--output", "rec.csv", "--quiet"},
            {"QV58163_TEST_LOG=" + path("calls.log")});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.standardError.contains(
        QLatin1String("the driver library has no export QV58163_AD_integral_stop")))
        << outcome.standardError.toStdString();
    EXPECT_FALSE(exists("rec.csv"));
    EXPECT_EQ(lines("calls.log"), QStringList());
}

TEST_F(RecorderRuns, WithoutCardTheFirstThatAnswersIsRecorded) {
    const RecorderOutcome outcome =
        run({"--count", "2", "--interval", "1", "--quiet"}, {"QV58163_SIM_CARDS=2,5"});
    EXPECT_EQ(outcome.status, 0) << outcome.standardError.toStdString();
    EXPECT_TRUE(outcome.trace.contains(QStringLiteral("QV58163_AD_integral_start(2, 1) = 0")));
}

// Bad command lines: one line naming the option, status 64, and neither the driver nor a file.
struct BadInput {
    const char *name;
    QStringList arguments;
    const char *named;
};
void PrintTo(const BadInput &row, std::ostream *out) {
    *out << row.name;
}

class RecorderRefuses : public RecorderProcess, public ::testing::WithParamInterface<BadInput> {};

TEST_P(RecorderRefuses, WithStatus64AndOneLineAndTouchesNothing) {
    const BadInput &bad = GetParam();
    QFile kept(path("kept.csv"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly) && kept.write("keep\n") == 5);
    kept.close();
    ASSERT_TRUE(QFile::copy(path("kept.csv"), path("kept.png")));
    const QStringList output = {"--output", "rec.csv"};
    const RecorderOutcome outcome = run(
        bad.arguments.contains(QLatin1String("--output")) ? bad.arguments : output + bad.arguments);
    EXPECT_EQ(outcome.status, 64);
    const QStringList said = outcome.standardError.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(said.size(), 1) << outcome.standardError.toStdString();
    EXPECT_TRUE(said[0].startsWith(QLatin1String("qv58163-record: ")));
    EXPECT_TRUE(said[0].contains(QLatin1String(bad.named))) << said[0].toStdString();
    EXPECT_FALSE(exists("calls.trace")) << "the driver was called";
    EXPECT_FALSE(exists("rec.csv"));
    EXPECT_FALSE(exists("plot.png"));
    EXPECT_EQ(contents("kept.csv"), QStringLiteral("keep\n"));
    EXPECT_EQ(contents("kept.png"), QStringLiteral("keep\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderRefuses,
    ::testing::Values(
        BadInput{"CardAbove15", {"--card", "16"}, "--card"},
        BadInput{"ModeAbove10", {"--mode", "11"}, "--mode"},
        BadInput{"RangeChannel8",
                 {"--range", "8=0"},
                 "--range: CH=CODE with CH 0 to 7 and CODE "
                 "0, 1, 2, 3 or 255 expected, not '8=0'"},
        BadInput{"RangeCode4", {"--range", "0=4"}, "--range"},
        BadInput{"RangeTwice", {"--range", "0=1", "--range", "0=2"}, "--range"},
        BadInput{"IntervalZero", {"--interval", "0"}, "--interval"},
        BadInput{"CountZero", {"--count", "0"}, "--count"},
        BadInput{"DurationNegative", {"--duration", "-1"}, "--duration"},
        BadInput{"DurationWithComma", {"--duration", "1,5"}, "--duration"},
        BadInput{"CountAndDuration", {"--count", "5", "--duration", "1"}, "--duration"},
        BadInput{"CheckLowAboveHigh", {"--check", "0=5:1"}, "--check"},
        BadInput{"PlotNeitherPngNorSvg", {"--plot", "plot.jpg"}, "--plot"},
        BadInput{"OutputExists", {"--output", "kept.csv"}, "--output"},
        BadInput{"OutputInMissingDirectory", {"--output", "nowhere/rec.csv"}, "--output"},
        BadInput{"OutputEmpty", {"--output", ""}, "--output: a file name expected, not ''"},
        BadInput{"CheckOnAChannelTheRangeStops",
                 {"--range", "3=255", "--check", "3=0:1"},
                 "--check: channel 3 is stopped by --range 3=255"},
        BadInput{"PlotWhereNoFileCanBeMade", {"--plot", "/proc/plot.png"}, "--plot"},
        BadInput{"ReportNotJson", {"--report", "run.txt"}, "--report"},
        BadInput{"PlotExists", {"--plot", "kept.png"}, "--plot"},
        BadInput{"UnknownOption", {"--colour"}, "colour"},
        BadInput{"MissingValue", {"--count"}, "count"}, BadInput{"Argument", {"now"}, "now"},
        BadInput{"PublishScheme", {"--publish", "http://host"}, "--publish"},
        BadInput{"PublishEmptyHost", {"--publish", "mqtt://:1883"}, "--publish"},
        BadInput{"PublishPort", {"--publish", "mqtts://host:65536"}, "--publish"},
        BadInput{"PublishPassword", {"--publish", "mqtt://u:pw@host"}, "not 'mqtt://u:***@host'"},
        BadInput{"Station", {"--publish", "mqtt://host", "--station", "a/b"}, "--station"},
        BadInput{"SplitWithoutUnit", {"--split", "90"}, "--split"},
        BadInput{"SplitZero", {"--split", "0s"}, "--split"},
        BadInput{"SplitToStandardOutput", {"--output", "-", "--split", "1h"}, "--split"},
        BadInput{"SyncNegative", {"--sync", "-1"}, "--sync"},
        BadInput{"SyncOverADay", {"--sync", "86401"}, "--sync"},
        BadInput{"MinFreeNotANumber", {"--min-free", "lots"}, "--min-free"},
        BadInput{"UnknownPlaceholder", {"--output", "rec-{date}-{start.csv"}, "--output"},
        BadInput{"CardPlaceholderWithoutCard", {"--output", "rec-{card}.csv"}, "needs --card"},
        BadInput{"ExpandedNameExists",
                 {"--station", "kept", "--output", "{station}.csv"},
                 "'kept.csv' exists"}),
    RowName());

// Qt is given none of the arguments: a value it would take for an option of its own is a value.
TEST_F(RecorderRuns, AValueLikeQtsOwnOptionIsOnlyAValue) {
    const RecorderOutcome outcome = run({"--output", "-platform", "--plot", "plot.png", "--count",
                                         "2", "--interval", "1", "--quiet"});
    EXPECT_EQ(outcome.status, 0) << outcome.standardError.toStdString();
    EXPECT_TRUE(exists("-platform") && exists("plot.png"));
}

// The plot opens as an image of the promised size, with something drawn on it.
class RecorderPlots : public RecorderProcess, public ::testing::WithParamInterface<const char *> {};

TEST_P(RecorderPlots, OpensAsAnImageOfTwelveHundredBySixHundredWithTraces) {
    const QString plot = path(GetParam());
    const RecorderOutcome outcome =
        run({"--count", "300", "--interval", "1", "--output", "rec.csv", "--plot", plot, "--quiet"},
            {"QV58163_SIM_STEP_MS=20", "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"});
    ASSERT_EQ(outcome.status, 0) << outcome.standardError.toStdString();
    QImage image;
    if (plot.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer svg(plot);
        ASSERT_TRUE(svg.isValid());
        EXPECT_EQ(svg.viewBox(), QRect(0, 0, 1200, 600));
        image = QImage(svg.viewBox().size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        svg.render(&painter);
    } else {
        ASSERT_TRUE(image.load(plot));
    }
    EXPECT_EQ(image.size(), QSize(1200, 600));
    // Seven running channels in their colours, grid, text: many colours, and ink in the middle.
    QSet<QRgb> colours;
    int inked = 0;
    for (int y = 40; y < 530; y += 2) {
        for (int x = 90; x < 980; x += 2) {
            const QRgb pixel = image.pixel(x, y);
            colours.insert(pixel);
            inked += qGray(pixel) < 200 ? 1 : 0;
        }
    }
    EXPECT_GT(colours.size(), 20);
    EXPECT_GT(inked, 2000);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecorderPlots, ::testing::Values("plot.png", "plot.svg"),
                         [](const auto &info) {
                             return std::string(QByteArray(info.param).replace('.', '_'));
                         });

}  // namespace
}  // namespace qv58163::test
