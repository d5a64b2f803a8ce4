#pragma once

#include "platform/qcop/qcop_channel.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <utility>

namespace plix::test {

/// Listens on a QCop channel of the current phone and keeps what arrives.
class QCopListener {
public:
    /// The message's name and its data.
    using Message = std::pair<QByteArray, QByteArray>;

    explicit QCopListener(const QByteArray& channel) : m_channel(channel)
    {
        QObject::connect(&m_channel, &QCopChannel::received,
                         [this](const QByteArray& name, const QByteArray& data) {
                             m_messages.emplaceBack(name, data);
                         });
    }

    /// The messages sent since the last call, oldest first.
    QList<Message> take()
    {
        QCoreApplication::processEvents();
        return std::exchange(m_messages, {});
    }

private:
    QList<Message> m_messages;
    QCopChannel m_channel;
};

} // namespace plix::test
