#pragma once

#include "platform/base/export.h"
#include "platform/base/unique_fd.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

/// One-way messages between the programs of the phone. An object listens on one named channel for
/// as long as it lives; a channel may have any number of listeners.
class UQX_EXPORT QCopChannel : public QObject {
    Q_OBJECT

public:
    explicit QCopChannel(const QByteArray& channel, QObject* parent = nullptr);
    ~QCopChannel() override;

    /// Whether anyone listens on the channel.
    static bool isRegistered(const QByteArray& channel);

    /// Hands a message of up to 64 KB to every listener, without waiting for any. False when one
    /// cannot take it; sending to nobody succeeds.
    static bool send(const QByteArray& channel, const QByteArray& message,
                     const QByteArray& data = {});

Q_SIGNALS:
    /// Emitted from the event loop, in the order of sending.
    void received(const QByteArray& message, const QByteArray& data);

private:
    void receiveWaiting();

    QString m_socketPath;
    uqx::UniqueFd m_socket;
    QSocketNotifier m_notifier{QSocketNotifier::Read};
};
