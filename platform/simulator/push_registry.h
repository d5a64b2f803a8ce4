#pragma once

#include "platform/base/unique_fd.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <iosfwd>
#include <mutex>
#include <thread>
#include <vector>

namespace uqx {

struct PushRegistration {
    int suiteId = 0;
    QByteArray midletClass;
    QByteArray connection;
    QByteArray filter;

    bool operator==(const PushRegistration&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PushRegistration& registration);

/// The Java runtime's push registry: it registers connections, drops a suite's, and hands them
/// over to another identifier. It serves the current phone for as long as it lives, and keeps the
/// registrations in a file there.
///
/// Clients block while they wait for an answer, so it has a thread of its own. Every member first
/// serves the requests that are already waiting, and so never overtakes one that has no reply.
class PushRegistry {
public:
    enum class Answer {
        Accept,
        Refuse,  ///< changes nothing, and says so where the request has a reply
        Silence, ///< changes nothing, and leaves the client waiting
    };

    PushRegistry();
    ~PushRegistry();

    [[nodiscard]] bool isListening() const { return m_thread.joinable(); }

    /// What is registered, oldest first.
    QList<PushRegistration> registrations();

    /// The bytes of every request that this object has received, oldest first.
    QList<QByteArray> requests();

    /// Sets the answer to all further requests.
    void answerAll(Answer answer);

    /// Sets the answer to a single request to register: the n-th from now, counted from 1.
    void answerNthRegistration(int n, Answer answer);

private:
    void run();
    std::unique_lock<std::mutex> catchUp();
    void serve(UniqueFd connection);
    Answer nextAnswer(bool isRegistration);
    bool carryOut(const QByteArray& request);
    void load();
    void save() const;

    const QString m_socketPath;
    const QString m_storePath;
    UniqueFd m_socket;
    UniqueFd m_stopEvent;
    std::thread m_thread;

    std::mutex m_mutex; ///< guards everything below
    QList<PushRegistration> m_registrations;
    QList<QByteArray> m_requests;
    std::vector<UniqueFd> m_unanswered;
    Answer m_answer = Answer::Accept;
    Answer m_nthAnswer = Answer::Accept;
    int m_registrationsUntilNth = 0;
};

} // namespace uqx
