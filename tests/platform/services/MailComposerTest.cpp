#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/MainQueue.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/services/MailComposer.h"
#include "tests/support/BlockingProgram.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using services::MailComposer;

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Points KEEPSAKE_SETTINGS at a new settings file. The variable stays set for the whole process
// until the next call replaces it. The program's path goes into the JSON unescaped, so it must
// hold no quotes or backslashes.
void useSettings(const std::string& program) {
    const fs::path settings = core::Paths::home() / "mail-settings.json";
    writeFile(settings, "{\"sendmailProgram\": \"" + program + "\", \"mailFrom\": \"tester@example.org\"}");
    ::setenv("KEEPSAKE_SETTINGS", settings.c_str(), 1);
}

// sendmail cannot deliver here: a script stands in for it, recording its arguments and the
// message it was given, and exiting with the code in "sendmail.exit".
fs::path useRecordingSendmail() {
    const fs::path script = core::Paths::home() / "bin" / "sendmail";
    // The script finds its folder through $0, so it needs no path written into it. printf repeats
    // its format for each argument, which keeps their borders visible: -t and -i are recorded as
    // "[-t][-i]". The exit code is read at the end of each run, so a test can change it between
    // two messages.
    writeFile(script,
              "#!/bin/sh\n"
              "dir=$(dirname \"$0\")\n"
              "printf '[%s]' \"$@\" > \"$dir/sendmail.args\"\n"
              "cat > \"$dir/sendmail.message\"\n"
              "exit \"$(cat \"$dir/sendmail.exit\")\"\n");
    ::chmod(script.c_str(), 0755);
    writeFile(script.parent_path() / "sendmail.exit", "0");
    useSettings(script.string());
    return script.parent_path();
}

struct Sent {
    bool done = false;
    bool onMainThread = false;
    MailComposer::Result result;
};

// Runs the current run loop until the callback has filled in the result. The callback writes to a
// local variable by reference, so the wait must come before the return. A failed wait is recorded
// but does not stop the test, and done is then still false.
Sent sendAndWait(MailComposer::Message message) {
    Sent sent;
    MailComposer::shared().send(std::move(message), [&sent](const MailComposer::Result& result) {
        sent = {true, core::MainQueue::isMainThread(), result};
    });
    EXPECT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return sent.done; }));
    return sent;
}

struct Parsed {
    std::vector<std::string> headerLines;  // as written, folded lines kept apart
    std::string body;
};

// Cuts at the first blank line, so blank lines that open the body stay in it: with "\n\n---" as
// the body, the first pair of line feeds ends the headers and the other two are kept. Without a
// blank line everything counts as headers and the body is empty.
Parsed parse(const std::string& message) {
    Parsed parsed;
    const auto blank = message.find("\n\n");
    std::stringstream headers(message.substr(0, blank));
    for (std::string line; std::getline(headers, line);) parsed.headerLines.push_back(line);
    parsed.body = blank == std::string::npos ? "" : message.substr(blank + 2);
    return parsed;
}

// The subject's header, unfolded, with every encoded word decoded.
std::string decodedSubject(const Parsed& parsed) {
    std::string unfolded;
    bool inSubject = false;
    for (const auto& line : parsed.headerLines) {
        if (line.starts_with("Subject: ")) {
            inSubject = true;
            unfolded = line.substr(9);
        } else if (inSubject && line.starts_with(" ")) {
            // The leading space is kept, so a plain subject folded at a space reads as before.
            // Between encoded words it is lost again, because only the words themselves are
            // decoded below.
            unfolded += line;
        } else {
            inSubject = false;
        }
    }
    static const std::regex word(R"(=\?utf-8\?B\?([A-Za-z0-9+/=]*)\?=)");
    if (!std::regex_search(unfolded, word)) return unfolded;
    std::string decoded;
    // Joins the decoded words with nothing between them, as mail readers do with the space that
    // separates two adjacent encoded words.
    for (std::sregex_iterator it(unfolded.begin(), unfolded.end(), word), end; it != end; ++it) {
        // A character cut between two words would leave broken UTF-8 here. QString replaces such
        // bytes, so the way there and back would no longer give the same bytes.
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString((*it)[1].str()));
        // Each word holds whole characters.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << (*it)[1].str();
        decoded += bytes.toStdString();
    }
    return decoded;
}

}  // namespace

TEST(MailComposer, WritesAPlainUtf8MessageToSendmail) {
    const fs::path bin = useRecordingSendmail();
    ASSERT_TRUE(MailComposer::shared().canSendMail());

    // Longer than the 76 characters an encoded line may have: 75 of them and the soft break "="
    // fill the first line, and the other 5 follow on the next.
    const std::string longLine(80, 'x');
    const Sent sent = sendAndWait({{"support@keepsake.app"},
                                   "Launch Feedback",
                                   "\n\n---\nInput Text: https://example.org/?a=1&b=2\nCaf\xC3\xA9 cr\xC3\xA8me \n" +
                                       longLine + "\nFrom here\n\tTabbed\r\nEnd"});
    ASSERT_TRUE(sent.done);
    EXPECT_TRUE(sent.onMainThread);
    EXPECT_TRUE(sent.result.sent);
    EXPECT_EQ(sent.result.exitCode, 0);
    // With -t the program takes the recipients from the message's headers, and with -i a line
    // holding a single dot does not end the message.
    EXPECT_EQ(readFile(bin / "sendmail.args"), "[-t][-i]");

    const auto message = readFile(bin / "sendmail.message");
    ASSERT_TRUE(message.has_value());
    const Parsed parsed = parse(*message);
    const std::regex date(R"(Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d )"
                          R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d [+-]\d{4})");
    const std::regex messageId(R"(Message-ID: <[0-9A-F-]{36}@[^<>@\s]+>)");
    // Must stop the test when it fails, since the lines below index into the headers.
    ASSERT_EQ(parsed.headerLines.size(), 8u) << *message;
    EXPECT_TRUE(std::regex_match(parsed.headerLines[0], date)) << parsed.headerLines[0];
    EXPECT_EQ(parsed.headerLines[1], "From: tester@example.org");
    EXPECT_EQ(parsed.headerLines[2], "To: support@keepsake.app");
    EXPECT_EQ(parsed.headerLines[3], "Subject: Launch Feedback");
    EXPECT_TRUE(std::regex_match(parsed.headerLines[4], messageId)) << parsed.headerLines[4];
    EXPECT_EQ(parsed.headerLines[5], "MIME-Version: 1.0");
    EXPECT_EQ(parsed.headerLines[6], "Content-Type: text/plain; charset=\"utf-8\"");
    EXPECT_EQ(parsed.headerLines[7], "Content-Transfer-Encoding: quoted-printable");

    // "=" becomes =3D, and the space at a line's end becomes =20 so that it is not stripped on the
    // way. The F of a line opening with "From " is escaped, because mailbox files use such lines
    // to start a message. CR LF turns into LF, the tab stays, and a final line break is added.
    EXPECT_EQ(parsed.body,
              "\n\n---\n"
              "Input Text: https://example.org/?a=3D1&b=3D2\n"
              "Caf=C3=A9 cr=C3=A8me=20\n" +
                  std::string(75, 'x') +
                  "=\nxxxxx\n"
                  "=46rom here\n"
                  "\tTabbed\n"
                  "End\n");
}

TEST(MailComposer, KeepsQuotedPrintableLinesWithinLimitsWithoutSplittingEscapes) {
    const fs::path bin = useRecordingSendmail();
    // 40 two-byte characters: 240 encoded characters that soft breaks must cut between escapes.
    std::string body;
    for (int i = 0; i < 40; ++i) body += "\xC3\xBC";
    body += " = end";
    ASSERT_TRUE(sendAndWait({{"support@keepsake.app"}, "Feedback", body}).result.sent);

    const std::string encoded = parse(*readFile(bin / "sendmail.message")).body;
    std::stringstream lines(encoded);
    std::string decoded;
    for (std::string line; std::getline(lines, line);) {
        // The limit counts the "=" of a soft break, so it is checked before that is removed.
        EXPECT_LE(line.size(), 76u) << line;
        // A "=" from the text is written as =3D, so one at the end of a line can only be a soft
        // break. Line ends are not put back, which works because this body is a single line.
        if (line.ends_with('=')) line.pop_back();
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '=') {
                decoded += line[i];
                continue;
            }
            // An escape needs two more characters on its own line: at i = 72 the line must be at
            // least 75 long.
            ASSERT_LE(i + 2, line.size() - 1) << "escape cut at a soft break: " << line;
            decoded += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    EXPECT_EQ(decoded, body);
}

TEST(MailComposer, EncodesSubjectsThatArePlainTextOnlyWhenTheyFit) {
    const fs::path bin = useRecordingSendmail();
    std::string longTurkish;
    for (int i = 0; i < 30; ++i) longTurkish += "\xC4\x9F";  // ğ, two bytes each
    struct Case {
        std::string subject;
        bool encoded;
    };
    // 30 two-byte letters make 60 bytes and 80 Base64 characters, too many for one line, so that
    // subject must be spread over several words. The 100 letters would give a line of 109 with
    // "Subject: " before them. Text that already looks like an encoded word is encoded too, or a
    // mail reader would decode it.
    const Case cases[] = {
        {"Download Feedback", false},
        {"", false},
        {"Geri bildirim \xE2\x80\x93 \xC3\xBCnl\xC3\xBC \xF0\x9F\x93\xB7", true},
        {longTurkish, true},
        {std::string(100, 'a'), true},  // would pass 78 characters
        {"looks like =?utf-8?B?eA==?= a word", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        ASSERT_TRUE(sendAndWait({{"support@keepsake.app"}, c.subject, "body"}).result.sent);
        const Parsed parsed = parse(*readFile(bin / "sendmail.message"));
        bool sawSubject = false;
        for (const auto& line : parsed.headerLines) {
            EXPECT_LE(line.size(), 78u) << line;
            if (line.starts_with("Subject: ")) {
                sawSubject = true;
                EXPECT_EQ(line.starts_with("Subject: =?utf-8?B?"), c.encoded) << line;
            }
        }
        // Without this a message lacking the header would pass, most easily for the empty subject,
        // which decodes to the same empty text.
        EXPECT_TRUE(sawSubject);
        EXPECT_EQ(decodedSubject(parsed), c.subject);
    }
}

TEST(MailComposer, RefusesHeaderInjectionWithoutRunningTheProgram) {
    const fs::path bin = useRecordingSendmail();
    struct Case {
        const char* name;
        MailComposer::Message message;
        const char* descriptionPart;
    };
    // The second case puts a good address first, so checking only the first recipient is not
    // enough. The NUL case gives its length, because a plain literal would end at "Hi".
    const Case cases[] = {
        {"CR LF in a recipient", {{"a@example.org\r\nBcc: victim@example.org"}, "Hi", "b"}, "recipient"},
        {"LF in a recipient", {{"ok@example.org", "a@example.org\nBcc: x@example.org"}, "Hi", "b"}, "recipient"},
        {"CR LF in the subject", {{"a@example.org"}, "Hi\r\nBcc: victim@example.org", "b"}, "subject"},
        {"lone CR in the subject", {{"a@example.org"}, "Hi\rthere", "b"}, "subject"},
        {"NUL in the subject", {{"a@example.org"}, std::string("Hi\0x", 4), "b"}, "subject"},
        {"no recipient", {{}, "Hi", "b"}, "no recipient"},
        {"empty recipient", {{""}, "Hi", "b"}, "recipient"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sent sent = sendAndWait(c.message);
        EXPECT_FALSE(sent.result.sent);
        EXPECT_EQ(sent.result.exitCode, -1);
        EXPECT_TRUE(sent.onMainThread);
        EXPECT_NE(sent.result.description.find(c.descriptionPart), std::string::npos) << sent.result.description;
        // The script writes this file as soon as it starts, so its absence shows that no program
        // ran. The accepted message therefore has to come after the loop.
        EXPECT_FALSE(fs::exists(bin / "sendmail.args"));
    }
    // A line break in the body is the body's own business.
    EXPECT_TRUE(sendAndWait({{"a@example.org"}, "Hi", "one\r\nBcc: x@example.org\n"}).result.sent);
}

TEST(MailComposer, TellsWhatTheProgramsExitCodeMeans) {
    const fs::path bin = useRecordingSendmail();
    struct Case {
        int exitCode;
        bool sent;
        const char* descriptionPart;
    };
    // Code 1 has no agreed meaning for mail programs, so its description must name the number
    // itself.
    const Case cases[] = {
        {0, true, "handed to the mail system"},
        {64, false, "did not accept how it was called"},
        {74, false, "input or output error"},
        {75, false, "try again later"},
        {78, false, "not set up correctly"},
        {67, false, "address is unknown"},
        {1, false, "exit code 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        writeFile(bin / "sendmail.exit", std::to_string(c.exitCode));
        const Sent sent = sendAndWait({{"support@keepsake.app"}, "Feedback", "body"});
        EXPECT_EQ(sent.result.sent, c.sent);
        EXPECT_EQ(sent.result.exitCode, c.exitCode);
        EXPECT_NE(sent.result.description.find(c.descriptionPart), std::string::npos) << sent.result.description;
    }
}

TEST(MailComposer, CannotSendWithoutAnExecutableProgram) {
    const fs::path notExecutable = core::Paths::home() / "bin" / "plain-file";
    writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
    ::chmod(notExecutable.c_str(), 0644);
    useSettings(notExecutable.string());
    EXPECT_FALSE(MailComposer::shared().canSendMail());
    // Sending anyway must still call back, with -1 because there is no exit code to report.
    const Sent sent = sendAndWait({{"support@keepsake.app"}, "Feedback", "body"});
    EXPECT_FALSE(sent.result.sent);
    EXPECT_EQ(sent.result.exitCode, -1);
    EXPECT_NE(sent.result.description.find("could not be started"), std::string::npos) << sent.result.description;
}

// A mail program may wait long for its server: a quit leaves it to hand the whole message on.
TEST(MailComposer, AQuitDoesNotWaitForTheMailProgram) {
    testsupport::BlockingProgram sendmail(core::Paths::home() / "bin", "sendmail");
    useSettings("sendmail");
    bool completed = false;
    MailComposer::shared().send({{"support@keepsake.app"}, "Feedback", "the last line"},
                                [&completed](const MailComposer::Result&) { completed = true; });
    // The program must be running before the quit, or there would be no delivery to leave alone.
    const auto runs = sendmail.waitForRuns(1);
    ASSERT_TRUE(runs);
    EXPECT_TRUE(sendmail.quitDoesNotWait());
    EXPECT_TRUE(testsupport::BlockingProgram::isRunning(runs->front()));
    // The body's last line has reached the program although it is still blocked, so the quit cost
    // none of the message. Missing input counts as empty and fails the search.
    EXPECT_NE(sendmail.input(runs->front()).value_or("").find("the last line"), std::string::npos);
    // The program is let go first and the loop then emptied, so that a late callback would have
    // its chance to show up. None may come after the quit.
    sendmail.release();
    core::testing::RunLoop::current().runUntilIdle();
    EXPECT_FALSE(completed);
}
