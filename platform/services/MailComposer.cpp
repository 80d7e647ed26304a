/*
 * Builds a plain-text mail message and pipes it to the local submission program. send first
 * refuses recipients, subjects and senders that would break the header block, then assembles the
 * headers and the encoded body, and runs the program on a worker thread. The program's exit code
 * is turned into a sentence and posted to the main queue with the result. The composer itself is
 * not changed after construction, so the worker needs only a copy of the program's name.
 */
#include "platform/services/MailComposer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <stop_token>
#include <utility>

#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Settings.h"
#include "platform/core/Uuid.h"
#include "platform/core/WorkerThreads.h"
#include "platform/services/ChildProcess.h"

namespace services {

namespace {

// The longest encoded body line, counting the "=" of a soft break, so at most 75 characters of
// content precede that sign.
constexpr std::size_t kMaximumLine = 76;
// Bytes of text per encoded word: "=?utf-8?B?" + 52 base64 characters + "?=" keeps even the
// first line, after "Subject: ", within 76 characters.
constexpr std::size_t kEncodedWordBytes = 39;

// The length 3 is needed: without it the string would end at the NUL, and a NUL in the text would
// go unnoticed.
bool holdsLineBreak(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

// Looks up the effective user in the password database, then tries USER, then a fixed name, so the
// default sender address never lacks its local part. getpwuid_r also returns 0 when there is no
// entry, hence the separate check of `found`.
std::string userName() {
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0') {
        return found->pw_name;
    }
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') return user;
    return "keepsake";
}

// RFC 5322 date in local time with its offset; names spelled out, as the C locale may not be in force.
std::string dateHeader(std::time_t now) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC. The sign is printed apart from the magnitude, because
    // an offset such as -30 minutes has zero hours and would lose it: -12600 seconds gives -210
    // minutes and prints as "-0330".
    const long offset = local.tm_gmtoff / 60;
    const long magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday], local.tm_mday,
                  months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned value = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // Missing bytes of the last group count as zero, so the value has 24 bits in every
            // round.
            value = (value << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // n input bytes fill n + 1 digits and the rest is padding: the single byte "A" (0x41)
            // becomes 0x410000, whose first two digits are both 16, giving "QQ==".
            out += k <= n ? alphabet[(value >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return out;
}

// The subject's header line. Plain ASCII that fits stays as it is; anything else becomes
// encoded words, split between characters, one per folded line.
std::string subjectHeader(const std::string& subject) {
    const std::string name = "Subject: ";
    // With the 9 characters of the name, a subject of up to 69 can stay plain. One containing "=?"
    // is encoded even if short, as a mail reader could otherwise take it for an encoded word and
    // decode it.
    bool plain = name.size() + subject.size() <= 78 && subject.find("=?") == std::string::npos;
    for (const char c : subject) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) plain = false;
    }
    if (plain) return name + subject;

    std::string header = name;
    std::size_t start = 0;
    while (start < subject.size()) {
        // A full chunk of 39 bytes makes 64 characters with its wrapping, 73 after "Subject: ". If
        // a two-byte character starts at byte 38 of the chunk, the back-off below moves the end
        // from 39 to 38. It stops at start + 1, so even malformed UTF-8 moves the loop forward.
        std::size_t end = std::min(subject.size(), start + kEncodedWordBytes);
        // Never split a character: back off over continuation bytes.
        while (end < subject.size() && end > start + 1 && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80) {
            --end;
        }
        // The newline and space continue the header on the next line. Readers drop white space
        // between adjacent encoded words, so the fold adds nothing to the subject.
        if (start > 0) header += "\n ";
        header += "=?utf-8?B?" + base64(std::string_view(subject).substr(start, end - start)) + "?=";
        start = end;
    }
    return header;
}

// "To: a, b" folded after a comma before a line would pass 78 characters.
std::string toHeader(const std::vector<std::string>& recipients) {
    std::string header = "To:";
    std::size_t lineLength = header.size();
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        const std::string piece = recipients[i] + (i + 1 < recipients.size() ? "," : "");
        // The first recipient stays on the "To:" line however long it is, and an address is never
        // split, so a single long one can pass the limit.
        if (i > 0 && lineLength + 1 + piece.size() > 78) {
            header += "\n";
            lineLength = 0;
        }
        header += " " + piece;
        lineLength += 1 + piece.size();
    }
    return header;
}

void appendQuotedPrintableLine(std::string& out, std::string_view line) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string current;
    // Takes a literal character or a whole "=XX" escape at a time, so a soft break never falls
    // inside an escape.
    auto emit = [&](const std::string& token) {
        if (current.size() + token.size() > kMaximumLine - 1) {  // room for the soft break's "="
            out += current + "=\n";
            current.clear();
        }
        current += token;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        // A space or tab at the end of a line is escaped, because mail transport may strip
        // trailing white space.
        const bool last = i + 1 == line.size();
        // A mailbox writer would turn a leading "From " into ">From "; an escaped F survives.
        const bool leadingFrom = i == 0 && line.starts_with("From ");
        const bool literal =
            ((byte >= 33 && byte <= 126 && byte != '=') || ((byte == ' ' || byte == '\t') && !last)) && !leadingFrom;
        if (literal) {
            emit(std::string(1, static_cast<char>(byte)));
        } else {
            // The high half of the byte comes first: "a=b " ends up as "a=3Db=20", and a leading
            // "From " as "=46rom ".
            emit(std::string{'=', hex[byte >> 4], hex[byte & 0x0F]});
        }
    }
    out += current + "\n";
}

// Line feeds (and CR LF pairs) are the text's line breaks; every other byte is encoded as needed.
std::string quotedPrintable(const std::string& body) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = body.find('\n', start);
        // When no line feed is left, `end` is npos and the view takes the rest of the body.
        std::string_view line = std::string_view(body).substr(start, end == std::string::npos ? end : end - start);
        // Only a CR right before a line feed belongs to the line break. Any other CR is content
        // and is encoded as "=0D".
        if (end != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (end == std::string::npos) {
            // A body that ends in a line feed gains no extra blank line here, while a last line
            // without one is given it: "a\r\nb" becomes "a\nb\n".
            if (!line.empty()) appendQuotedPrintableLine(out, line);
            return out;
        }
        appendQuotedPrintableLine(out, line);
        start = end + 1;
    }
}

// Returns the sentence for the first problem found, or none when the message may be sent. The body
// is not checked, since it comes after the headers and its line breaks are ordinary content.
std::optional<std::string> refusal(const MailComposer::Message& message, const std::string& from) {
    if (message.to.empty()) return "The message was not sent: it has no recipient.";
    for (const auto& recipient : message.to) {
        if (recipient.empty()) return "The message was not sent: a recipient address is empty.";
        if (holdsLineBreak(recipient)) return "The message was not sent: a recipient address holds a line break.";
    }
    if (holdsLineBreak(message.subject)) return "The message was not sent: the subject holds a line break.";
    if (holdsLineBreak(from)) return "The message was not sent: the sender address holds a line break.";
    return std::nullopt;
}

std::string messageText(const MailComposer::Message& message, const std::string& from) {
    const std::string host = hostName();
    std::string text;
    text += "Date: " + dateHeader(std::time(nullptr)) + "\n";
    text += "From: " + from + "\n";
    text += toHeader(message.to) + "\n";
    text += subjectHeader(message.subject) + "\n";
    text += "Message-ID: <" + core::makeUuid() + "@" + host + ">\n";
    text += "MIME-Version: 1.0\n";
    text += "Content-Type: text/plain; charset=\"utf-8\"\n";
    text += "Content-Transfer-Encoding: quoted-printable\n";
    // The empty line ends the headers, so every header must be added above it.
    text += "\n";
    text += quotedPrintable(message.body);
    return text;
}

// The sysexits codes that submission programs use, in words a user can act on.
std::string describeExit(int code) {
    switch (code) {
        case 0:
            return "The message was handed to the mail system for delivery.";
        case 64:
            return "The mail program did not accept how it was called.";
        case 65:
            return "The mail program rejected the message.";
        case 66:
            return "The mail program could not read the message.";
        case 67:
            return "The recipient's address is unknown.";
        case 68:
            return "The recipient's mail host is unknown.";
        case 69:
            return "The mail service is unavailable.";
        case 70:
            return "The mail program failed with an internal error.";
        case 71:
            return "The mail program met a system error.";
        case 72:
            return "A system file that the mail program needs is missing or damaged.";
        case 73:
            return "The mail program could not create a file it needs.";
        case 74:
            return "The mail program met an input or output error.";
        case 75:
            return "The mail system is busy or unreachable for now; please try again later.";
        case 76:
            return "The mail server gave an answer the mail program did not understand.";
        case 77:
            return "The mail program is not permitted to send this message.";
        case 78:
            return "The mail program is not set up correctly.";
        default:
            return "The mail program failed (exit code " + std::to_string(code) + ").";
    }
}

MailComposer::Result resultOf(const ChildProcess::Outcome& outcome) {
    MailComposer::Result result;
    // `started` is checked first because the exit code is -1 both for a program that never ran and
    // for one that was cut short. In either case the result keeps its defaults, unsent with exit
    // code -1.
    if (!outcome.started) {
        result.description = "The mail program could not be started.";
    } else if (outcome.exitCode < 0) {
        result.description = "The mail program stopped before it finished.";
    } else {
        result.exitCode = outcome.exitCode;
        result.sent = outcome.exitCode == 0;
        result.description = describeExit(outcome.exitCode);
    }
    return result;
}

// Returns the last line that holds more than white space, or an empty string when there is none.
std::string lastLine(const std::string& text) {
    std::stringstream lines(text);
    std::string line, last;
    while (std::getline(lines, line)) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    }
    return last;
}

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    // The regular-file test matters because a directory can also pass the X_OK check, where it
    // means permission to search.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

const MailComposer& MailComposer::shared() {
    const auto& settings = core::Settings::shared();
    // The settings are read once, at the first call; later changes to them do not reach this
    // composer.
    static const MailComposer composer(settings.text("sendmailProgram", "/usr/sbin/sendmail"),
                                       settings.text("mailFrom").value_or(userName() + "@" + hostName()));
    return composer;
}

MailComposer::MailComposer(std::string program, std::string from)
    : program(std::move(program)), from(std::move(from)) {}

bool MailComposer::canSendMail() const {
    if (program.empty()) return false;
    // A name with a slash is taken as a path and PATH is not consulted.
    if (program.find('/') != std::string::npos) return isExecutableFile(program);
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // Empty PATH entries are skipped, so the current folder is not searched through them.
        if (!folder.empty() && isExecutableFile(folder + "/" + program)) return true;
    }
    return false;
}

void MailComposer::send(Message message, Completion completion) const {
    // A failure is the caller's to report: it is the one that knows what the mail was for.
    auto finish = [completion = std::move(completion)](const Result& result) {
        // The result is copied into the queued call, as the referenced one is gone by the time it
        // runs. Refusals take the same route, so the caller gets every result on the main queue.
        if (completion) core::MainQueue::async([completion, result] { completion(result); });
    };
    if (auto refused = refusal(message, from)) {
        Result result;
        result.description = *refused;
        finish(result);
        return;
    }
    ChildProcess::Options options;
    options.input = messageText(message, from);
    // The program may wait on a mail server, so it gets a thread of its own. A quit does not
    // wait for it: it hands the message on by itself.
    std::stop_source quit;
    // The token and the copies of `quit` share one stop state, which outlives this function
    // through the lambdas that hold them.
    options.stop = quit.get_token();
    options.leaveRunningOnStop = true;
    // The program's name is copied so that the thread does not depend on this object.
    auto work = [program = program, options = std::move(options), finish = std::move(finish)] {
        // "-t" takes the recipients from the headers; "-i" keeps a line with a single dot from
        // ending the message.
        const auto outcome = ChildProcess::run(program, {"-t", "-i"}, options);
        // After a quit the program's fate is unknown, so nothing is printed or completed.
        if (outcome.stopped) return;
        // Error output is shown even when the exit code is 0, so warnings from a successful run
        // are not lost.
        if (const std::string detail = lastLine(outcome.errorOutput); !detail.empty()) {
            core::Console::print("⚠️ Mail program: " + detail);
        }
        finish(resultOf(outcome));
    };
    core::WorkerThreads::start(std::move(work), [quit]() mutable { quit.request_stop(); });
}

}  // namespace services
