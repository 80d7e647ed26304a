#pragma once

#include <functional>
#include <string>
#include <vector>

namespace services {

// Sends plain-text mail through the local submission program (`sendmail -t -i`, which takes
// the recipients from the To header). The message is RFC 5322 text in UTF-8: quoted-printable
// body, RFC 2047 subject where needed.
class MailComposer {
public:
    struct Message {
        std::vector<std::string> to;
        std::string subject;
        std::string body;
    };

    struct Result {
        // Handed to the mail system: a queueing program may not have delivered it yet.
        bool sent = false;
        // The program's exit code; -1 when it did not run to an end.
        int exitCode = -1;
        // One English sentence for the user.
        std::string description;
    };
    using Completion = std::function<void(const Result&)>;

    // The program is the setting "sendmailProgram" (default "/usr/sbin/sendmail"); the sender
    // is the setting "mailFrom", else the user at this host.
    static const MailComposer& shared();

    // Whether the program names an executable file (a bare name is looked up on PATH).
    bool canSendMail() const;

    // Writes the message to the program's standard input on a thread of its own; returns at
    // once. `completion` runs once on the main queue; a failure prints nothing of its own.
    // A recipient, subject or sender holding CR, LF or NUL is refused without running
    // anything, so no header can be added. A quit does not wait for the program, which then
    // finishes by itself and completes nothing.
    void send(Message message, Completion completion) const;

private:
    MailComposer(std::string program, std::string from);
    std::string program;
    std::string from;
};

}  // namespace services
