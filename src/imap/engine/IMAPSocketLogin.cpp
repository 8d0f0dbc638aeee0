// The login that the server's greeting starts, and what every command shares: the operation
// key, the hand-over of responses and the completion by the tagged reply.

#include "imap/engine/IMAPModule.h"
#include "imap/engine/IMAPSocket.h"
#include "imap/records/MessageAddress.h"
#include "platform/SecureSocket.h"

using IMAPModule::Guard;

void IMAPSocket::UpdateStatus(const QByteArray& key) {
    Guard("IMAPSocket.UpdateStatus", [&] {
        myStatus = key;
        myCommand.clear();
        myParameters.clear();
        myInfo.reset();
        myList.reset();
        myMailboxStatus.reset();
        myPath.clear();
        myName.clear();
        mySection.clear();
        myDeleted.clear();
        mySearch.clear();
        myKeptBytes = 0;
        myPieces.clear();
        myPieceRest.clear();
        myAsked.clear();
        myAskedCount = 0;
        myAnswersTaken = 0;
        myDeliveredRuns.clear();
        myDeliveredOthers.clear();
        myPeek = false;
        myUID = false;
        myType = 0;
    });
}

void IMAPSocket::HandleResponse(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.HandleResponse", [&] {
        if (!myGreeted) {
            myGreeted = true;
            myGreetingTimer.stop();
            const QByteArray key = response->IsUntagged() ? response->Key().toUpper() : QByteArray();
            if (key != "OK" && key != "PREAUTH") {
                RefuseGreeting(response);
                return;
            }
            myFirstLine.clear();
        }
        if (response->IsTagged())
            HandleTagged(response);
        else
            HandleUntagged(response);
    });
}

void IMAPSocket::HandleTagged(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.HandleTagged", [&] {
        // Only the reply that carries the tag of the command in progress completes it, once.
        if (myAnswered || response->Tag() != QByteArray::number(myTag)) {
            const QString tag = IMAPModule::Loggable(response->Tag());
            Notice("IMAPSocket.HandleTagged",
                   myAnswered
                       ? QStringLiteral("A tagged reply (tag %1) while no command awaits one was ignored")
                             .arg(tag)
                       : QStringLiteral(
                             "A tagged reply with tag %1 while command %2 awaits its reply was ignored")
                             .arg(tag)
                             .arg(myTag));
            return;
        }
        myAnswered = true;
        myCommandTimer.stop();
        // Texts shared between the addresses of one command are not kept past it.
        MessageAddress::ForgetRecentTexts();

        // A message set sent in parts: the next part follows an OK; a failure ends the command.
        if (!myPieces.isEmpty() && myCommand != "LOGOUT") {
            if (response->IsOK() && SendNextPiece())
                return;
            myPieces.clear();
        }

        // The reply to LOGOUT ends the connection: it is closed here whatever the server does
        // next, so a handler of Disconnected cannot bring about LOGOUT after LOGOUT. The LOGOUT
        // that Disconnect sends leaves the key of the command before it in place; its reply
        // completes nothing.
        if (myCommand == "LOGOUT") {
            EndAfterLogout(true);
            return;
        }

        if (myStatus == "LOGIN") {
            ProcessLogin(response);
        } else if ((myCommand == "FETCH" || myCommand == "UID FETCH") && myStatus != "LISTMESSAGES") {
            ProcessFetch(response);
        } else if (myStatus == "LIST" || myStatus == "LSUB") {
            ProcessList(response);
        } else if (myStatus == "SELECT") {
            ProcessSelect(response);
        } else if (myStatus == "CLOSE") {
            ProcessClose(response);
        } else if (myStatus == "CREATE") {
            ProcessCreate(response);
        } else if (myStatus == "EXPUNGE") {
            ProcessExpunge(response);
        } else if (myStatus == "LISTMESSAGES") {
            ProcessListing(response);
        } else if (myStatus == "SEARCH") {
            ProcessSearch(response);
        } else if (myStatus == "CHECK") {
            ProcessCheck(response);
        } else if (myStatus == "NOOP") {
            ProcessNoop(response);
        } else if (myStatus == "RENAME") {
            ProcessRename(response);
        } else if (myStatus == "COPY") {
            ProcessCopy(response);
        } else if (myStatus == "STORE" || myStatus == "DELETEMESSAGE" || myStatus == "RESTOREMESSAGE") {
            ProcessStore(response);
        } else if (myStatus == "SUBSCRIBE") {
            ProcessSubscribe(response);
        } else if (myStatus == "UNSUBSCRIBE") {
            ProcessUnsubscribe(response);
        } else if (myStatus == "DELETE") {
            ProcessDelete(response);
        } else if (myStatus == "STATUS") {
            ProcessStatus(response);
        }
    });
}

// A server greets with OK or PREAUTH. Anything else first (BYE from a server at its connection
// limit, NO, the bytes of another protocol) ends the session at once: the connection is closed
// and the server's words go to the user as a connection that failed, not a refused login.
void IMAPSocket::RefuseGreeting(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.RefuseGreeting", [&] {
        QByteArray words;
        if (response->IsUntagged() && !response->Key().isEmpty())
            words = IMAPModule::CutAtCharacter(response->Text().trimmed(), MaxGreetingWords);
        if (words.isEmpty())
            words = myFirstLine.trimmed();
        if (words.isEmpty())
            words = "The server greeted with an empty line.";
        Notice("IMAPSocket.RefuseGreeting",
               QStringLiteral("The server's greeting was no OK or PREAUTH; the connection was closed: ") +
                   IMAPModule::Loggable(myFirstLine));
        myFirstLine.clear();
        CloseConnection();
        emit GreetingRefused(QString::fromUtf8(words));
    });
}

// The greeting (an untagged OK while nothing has been sent) starts the login.
void IMAPSocket::LoginStart(const IMAPResponsePtr& greeting) {
    Guard("IMAPSocket.LoginStart", [&] {
        UpdateStatus("LOGIN");
        emit ProgressChange(QStringLiteral("Logging In..."));
        LearnCapabilities(*greeting, 0);
        ContinueLogin();
    });
}

// A PREAUTH greeting: the server has logged us in already. On a plain connection that offers
// STARTTLS it could also be an attacker's way round the upgrade: then nothing is sent.
void IMAPSocket::PreauthStart(const IMAPResponsePtr& greeting) {
    Guard("IMAPSocket.PreauthStart", [&] {
        UpdateStatus("LOGIN");
        emit ProgressChange(QStringLiteral("Logging In..."));
        LearnCapabilities(*greeting, 0);
        if (!mySocket->IsEncrypted() && HasCapability("STARTTLS")) {
            myDisconnect = true;
            mySocket->Close();
            emit LoginFailed(
                QStringLiteral("The server skipped the login on a connection it offered to encrypt; "
                               "nothing was sent and the connection was closed."));
            return;
        }
        Send("LIST", {IMAPModule::Quote("", false), IMAPModule::Quote("", false)});
    });
}

// Before the credentials: learn what the server offers, upgrade to TLS when it can.
void IMAPSocket::ContinueLogin() {
    if (!mySocket->IsEncrypted() && !myUpgradeRefused) {
        if (!myCapabilitiesKnown) {
            Send("CAPABILITY", {});
            return;
        }
        if (HasCapability("STARTTLS")) {
            Send("STARTTLS", {});
            return;
        }
    }
    SendCredentials();
}

void IMAPSocket::SendCredentials() {
    if (!mySocket->IsEncrypted() && !PeerIsLoopback()) {
        emit LoginFailed(
            QStringLiteral("The password was not sent: the server offers no encrypted connection "
                           "(TLS or STARTTLS). Use port 993 or a server that supports STARTTLS."));
        return;
    }
    const QByteArray user = myUser.toUtf8();
    const QByteArray pass = myPass.toUtf8();
    if (IMAPModule::HoldsLineBreakOrNul(user) || IMAPModule::HoldsLineBreakOrNul(pass)) {
        emit LoginFailed(
            QStringLiteral("The password was not sent: the user name or password holds a line break "
                           "or NUL character."));
        return;
    }
    if (myEncrypt) {
        myContinuationAnswered = false;
        Send("AUTHENTICATE", {"PLAIN"});
    } else {
        Send("LOGIN", {IMAPModule::Quote(user, true), IMAPModule::Quote(pass, true)});
    }
}

// The PLAIN answer (RFC 4616) with an empty authorization identity, once per AUTHENTICATE.
void IMAPSocket::AnswerContinuation() {
    if (myCommand != "AUTHENTICATE") {
        Notice("IMAPSocket.ProcessLogin", QStringLiteral("A continuation outside AUTHENTICATE was ignored"));
        return;
    }
    if (myContinuationAnswered) {
        // A second challenge would get the credentials again: cancel the exchange instead.
        Notice("IMAPSocket.ProcessLogin",
               QStringLiteral("A second AUTHENTICATE continuation was answered with a cancel"));
        WriteRaw("*");
        return;
    }
    myContinuationAnswered = true;
    QByteArray plain;
    plain += '\0';
    plain += myUser.toUtf8();
    plain += '\0';
    plain += myPass.toUtf8();
    WriteRaw(plain.toBase64());
}

void IMAPSocket::ProcessLogin(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessLogin", [&] {
        if (myCommand == "LOGIN" || myCommand == "AUTHENTICATE") {
            if (response->IsContinuation()) {
                AnswerContinuation();
            } else if (response->IsOK()) {
                // Servers tell what they offer once logged in in the reply's CAPABILITY code.
                LearnCapabilities(*response, 0);
                Send("LIST", {IMAPModule::Quote("", false), IMAPModule::Quote("", false)});
            } else {
                emit LoginFailed(QString::fromUtf8(response->Text()));
            }
        } else if (response->IsContinuation()) {
            Notice("IMAPSocket.ProcessLogin",
                   QStringLiteral("A continuation outside AUTHENTICATE was ignored"));
        } else if (myCommand == "CAPABILITY") {
            myCapabilitiesKnown = true;
            ContinueLogin();
        } else if (myCommand == "STARTTLS") {
            if (response->IsOK()) {
                // Nothing learnt in the clear is trusted once the connection is encrypted.
                myCapabilities.clear();
                myCapabilitySet.clear();
                myCapabilitiesKnown = false;
                myUpgradeDue = true; // the receive loop switches once this reply is done
            } else {
                myUpgradeRefused = true;
                SendCredentials();
            }
        } else if (myCommand == "LIST") {
            Send("NAMESPACE", {});
        } else if (myCommand == "NAMESPACE") {
            myReady = true;
            emit LoggedIn();
        }
    });
}

void IMAPSocket::Encrypted() {
    Guard("IMAPSocket.Encrypted", [&] {
        if (myStatus == "LOGIN" && myCommand == "STARTTLS")
            ContinueLogin();
    });
}
