#include "server/transport/ChannelSession.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include <algorithm>
#include <functional>
#include <mutex>

#include "engine/base/Ref.h"
#include "protocol/CmdData.h"
#include "server/pipeline/ReplyCompression.h"
#include "server/pipeline/StoreWorker.h"
#include "server/rules/MessageCodec.h"
#include "server/transport/ConnectionSlot.h"
#include "server/transport/ServerState.h"
#include "server/metrics/Metrics.h"
#include "server/metrics/EventLog.h"

namespace {

// Envelopes of one channel waiting for the database before further ones are dropped.
constexpr size_t kMaxPendingPerChannel = 64;
// What a channel reads at once while it waits for a message, and then for the rest of the message. A busy
// channel (its last two messages came within kBusyGap) waits with room for a whole small envelope, so that
// one read takes it; a quiet or held one keeps the small buffer.
constexpr size_t kIdleReadBytes = 128;
constexpr size_t kBusyReadBytes = 1024;
constexpr size_t kMessageReadBytes = 64 * 1024;
constexpr std::chrono::seconds kBusyGap{1};
// How long a client has to answer the server's closing handshake.
constexpr std::chrono::seconds kCloseWait{2};

}  // namespace

ChannelSession::ChannelSession(tcp::socket socket, std::shared_ptr<ConnectionSlot> slot, ServerState& state)
    : _ws(std::move(socket)),
      _pause(_ws.get_executor()),
      _closeDeadline(_ws.get_executor()),
      _slot(std::move(slot)),
      _state(state),
      _peer(_slot->address()),
      _limiter(state.options.envelopesPerSecond, state.options.envelopeBurst),
      _channel(std::make_shared<ChannelState>()),
      _lane(state.nextLane()) {
    ServerMetrics::instance().channelOpened();
}

ChannelSession::~ChannelSession() {
    _state.partialBytes -= _partial;
    ServerMetrics::instance().channelClosed();
    {
        std::lock_guard<std::mutex> lock(_state.mutex);
        _state.channels.erase(this);
    }
    _state.maybeFinish();
}

void ChannelSession::accept(http::request<http::string_body> request) {
    websocket::stream_base::timeout timeout =
        websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.idle_timeout = websocket::stream_base::none();
    _ws.set_option(timeout);
    _ws.read_message_max(_state.options.maxCompressedBytes);
    // Replies go out as single frames straight from their own buffer: no write buffer per channel.
    _ws.auto_fragment(false);
    {
        std::lock_guard<std::mutex> lock(_state.mutex);
        _state.channels[this] = weak_from_this();
        _state.unauthenticated.push_back(weak_from_this());
    }
    auto self = shared_from_this();
    _ws.async_accept(request, [self](error_code ec) {
        if (ec) {
            EventLog::note(self->_peer, "WebSocket handshake failed: %s", ec.message().c_str());
            return;
        }
        // A shutdown that began while the handshake ran did not see this channel yet.
        if (self->_state.stopping) self->beginShutdown();
        self->read();
    });
}

void ChannelSession::closeIfOverdue(std::chrono::steady_clock::time_point now, std::chrono::seconds idle) {
    const ServerOptions& options = _state.options;
    if (!_authenticated && _pending == 0 && now - _opened >= std::chrono::seconds(options.authSeconds))
        return drop("no envelope with a live login");
    if (_messageStarted != std::chrono::steady_clock::time_point{} &&
        now - _messageStarted >= std::chrono::seconds(options.messageSeconds))
        return drop("a message that does not come whole");
    if (now - _lastHeard < idle || _pending > 0 || _writing || !_outbox.empty()) return;
    error_code ignored;
    _ws.next_layer().close(ignored);
}

void ChannelSession::evict() {
    auto self = shared_from_this();
    asio::post(executor(), [self]() {
        if (!self->_authenticated) self->drop("made room for a newer channel (no live login yet)");
    });
}

void ChannelSession::beginShutdown() {
    _shuttingDown = true;
    _pause.cancel();
    closeWhenDone(websocket::close_code::going_away);
}

void ChannelSession::owe(ByteBudgets* budgets, const std::string& key, size_t bytes) {
    // A message refused by its compressed size inflates to more: the channel waits for as much as the
    // largest it was refused for, so that it does not inflate one the budget then refuses.
    _largestOwed = std::max(_largestOwed, bytes);
    _owedTo = budgets;
    _owedKey = key;
    _owed = budgets ? _largestOwed : bytes;
}

void ChannelSession::spendWithoutEnvelope(size_t bytes) {
    bool allowed = false;
    {
        std::lock_guard<std::mutex> lock(_state.mutex);
        allowed = _state.addressBytes.spend(_slot->key(), bytes, RateLimiter::Clock::now());
    }
    if (!allowed) owe(&_state.addressBytes, _slot->key(), bytes);
}

double ChannelSession::owedSeconds() {
    const auto now = RateLimiter::Clock::now();
    if (!_owedTo) return _limiter.secondsUntilAllowed(now);
    std::lock_guard<std::mutex> lock(_state.mutex);
    return _owedTo->secondsUntil(_owedKey, _owed, now);
}

void ChannelSession::read() {
    if (_closing) return;
    auto self = shared_from_this();
    // Between messages, a channel over its rate or a byte budget waits until it could take what it refused.
    if (_owed > 0 && _buffer.size() == 0) {
        const double wait = _shuttingDown ? 0.0 : owedSeconds();
        if (wait > 0) {
            _pause.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(wait)));
            _pause.async_wait([self](error_code ec) {
                // Cancelled: the channel is closing; the read sees it.
                if (ec) self->_owed = 0;
                self->read();
            });
            return;
        }
        _owed = 0;
    }
    const size_t step = _buffer.size() != 0 ? kMessageReadBytes : _busy ? kBusyReadBytes : kIdleReadBytes;
    _ws.async_read_some(_buffer, step, [self](error_code ec, size_t) {
        self->_lastHeard = std::chrono::steady_clock::now();
        if (!ec && !self->_ws.is_message_done()) {
            if (self->_messageStarted == std::chrono::steady_clock::time_point{})
                self->_messageStarted = self->_lastHeard;
            if (!self->holdPartial(self->_buffer.size())) return;
            return self->read();
        }
        self->_messageStarted = {};
        self->holdPartial(0);
        if (!ec) {
            self->_busy = self->_lastHeard - self->_lastMessage < kBusyGap;
            self->_lastMessage = self->_lastHeard;
        }
        self->onRead(ec);
    });
}

bool ChannelSession::holdPartial(size_t bytes) {
    if (bytes > _partial) {
        const size_t more = bytes - _partial;
        const size_t before = _state.partialBytes.fetch_add(more);
        // At its first bytes a large message is refused when what its frame announces would not fit what
        // is left (before the server reads more of it); later, when what came would not.
        const size_t budget = _state.options.partialBudgetBytes;
        const size_t announced = bytes + (_ws.is_message_done() ? 0 : _ws.read_size_hint(1));
        const bool over = _partial == 0
                              ? before + announced > budget && announced > ServerOptions::kSmallMessageBytes
                              : before + more > budget && bytes > ServerOptions::kSmallMessageBytes;
        if (over) {
            _state.partialBytes -= more;
            drop("unfinished messages over the server's budget");
            return false;
        }
    } else {
        _state.partialBytes -= _partial - bytes;
    }
    _partial = bytes;
    return true;
}

void ChannelSession::drop(const char* why) {
    EventLog::note(_peer, "closed: %s", why);
    _pause.cancel();
    error_code ignored;
    _ws.next_layer().close(ignored);
}

void ChannelSession::overLimit(const char* which) {
    EventLog::note(_peer, "dropped an envelope over the rate limit of %s", which);
    dropped("envelope_rate");
    // A client that keeps at it is not owed a closing handshake (it would go on sending meanwhile).
    if (++_overLimit > 4 * _state.options.envelopeBurst) drop("keeps sending over the rate limit");
}

void ChannelSession::onRead(error_code ec) {
    if (ec) {
        if (ec == websocket::error::message_too_big) {
            EventLog::note(_peer, "closed: message over %zu bytes",
                        _state.options.maxCompressedBytes);
        }
        return;
    }
    std::string data = beast::buffers_to_string(_buffer.data());
    // A held channel keeps no buffer the size of its last message.
    _buffer.clear();
    _buffer.shrink_to_fit();
    const bool binary = _ws.got_binary();
    // A closing channel reads nothing more of its own: the closing handshake reads what it needs.
    if (_closing) return;
    read();
    if (!binary) {
        EventLog::note(_peer, "dropped a text message (envelopes are binary)");
        return spendWithoutEnvelope(data.size());
    }
    const auto arrived = std::chrono::steady_clock::now();
    if (!_limiter.allow(RateLimiter::Clock::now())) {
        owe(nullptr, {}, 1);
        return overLimit("its connection");
    }
    if (_pending >= kMaxPendingPerChannel) {
        EventLog::note(_peer, "dropped an envelope: too many waiting");
        dropped("envelope_rate");
        return;
    }
    // An honest message inflates to more than it takes compressed: one whose compressed bytes alone are
    // more than its address has left is dropped before the work of inflating it (a flood from one address
    // would otherwise cost the server an inflation per message it drops).
    bool surelyOver = false;
    {
        std::lock_guard<std::mutex> lock(_state.mutex);
        surelyOver = _state.addressBytes.wouldRefuse(_slot->key(), data.size(), RateLimiter::Clock::now());
    }
    if (surelyOver) {
        owe(&_state.addressBytes, _slot->key(), data.size());
        return overLimit("its address's bytes");
    }
    std::string text;
    const MessageCodec::Refusal refusal =
        MessageCodec::inflate(data.data(), data.size(), _state.options.maxInflatedBytes, text);
    if (refusal != MessageCodec::Refusal::None || text.empty()) {
        EventLog::note(_peer, "dropped a message: %s", MessageCodec::describe(refusal));
        dropped("bad_input");
        return spendWithoutEnvelope(data.size());
    }
    const auto now = RateLimiter::Clock::now();
    bool addressAllows = false;
    {
        std::lock_guard<std::mutex> lock(_state.mutex);
        addressAllows = _state.addressBytes.spend(_slot->key(), text.size(), now);
    }
    if (!addressAllows) {
        owe(&_state.addressBytes, _slot->key(), text.size());
        return overLimit("its address's bytes");
    }
    auto prepared = std::make_shared<PreparedEnvelope>(_state.protocol.prepare(text, _peer, &_known));
    if (!prepared->uidHash.empty()) {
        bool accountAllows = false;
        {
            std::lock_guard<std::mutex> lock(_state.mutex);
            accountAllows = _state.accountBytes.spend(prepared->uidHash, text.size(), now);
        }
        if (!accountAllows) {
            owe(&_state.accountBytes, prepared->uidHash, text.size());
            prepared.reset();
            engine::AutoreleasePool::shared().drain();
            return overLimit("its account's bytes");
        }
    }
    hand({std::move(prepared), arrived});
    engine::AutoreleasePool::shared().drain();
}

void ChannelSession::dropped(const char* reason) {
    ServerMetrics::instance().refusal(reason);
    ServerMetrics::instance().envelope(0, ServerMetrics::Outcome::Dropped, 0.0);
}

void ChannelSession::hand(Arrived envelope) {
    if (_verifying || !_held.empty()) {
        ++_pending;
        _held.push_back(std::move(envelope));
        return;
    }
    start(std::move(envelope));
}

void ChannelSession::start(Arrived envelope) {
    if (!envelope.prepared->needsVerification) return submit(std::move(*envelope.prepared), envelope.at);
    _verifying = true;
    ++_pending;
    auto self = shared_from_this();
    const bool posted = _state.verifiers.post([self, envelope]() {
        self->_state.protocol.verify(*envelope.prepared);
        asio::post(self->_ws.get_executor(), [self, envelope]() { self->verified(envelope); });
    });
    if (!posted) verified(envelope);
}

void ChannelSession::verified(const Arrived& envelope) {
    _verifying = false;
    --_pending;
    submit(std::move(*envelope.prepared), envelope.at);
    while (!_held.empty() && !_verifying) {
        Arrived next = std::move(_held.front());
        _held.pop_front();
        --_pending;
        start(std::move(next));
    }
}

void ChannelSession::submit(PreparedEnvelope envelope, std::chrono::steady_clock::time_point arrived) {
    // An account's envelopes take one store queue, whichever channel they come on, so two channels of one
    // player never read and rewrite its profile and earnings on two database connections at once. A
    // channel moves to its account's queue with nothing in flight, which keeps its replies in order.
    if (!_laneOfAccount && !envelope.uidHash.empty() && _pending == 0) {
        _lane = std::hash<std::string>{}(envelope.uidHash);
        _laneOfAccount = true;
    }
    auto self = shared_from_this();
    auto outcome = std::make_shared<ChannelReply>();
    const int32_t commandId = envelope.command ? envelope.command->getCommand_id() : 0;
    auto prepared = std::make_shared<PreparedEnvelope>(std::move(envelope));
    auto channel = _channel;
    auto peer = std::make_shared<std::string>(_peer);
    StoreWorker::Task task;
    task.work = [outcome, prepared, channel, peer](CommandProcessor& processor) {
        *outcome = processor.execute(*prepared, *channel, *peer);
        return !outcome->storageFailed;
    };
    // The account kept from a run that was rolled back may be ahead of the database: read it again.
    task.retry = [channel]() { channel->account.reset(); };
    task.done = [self, outcome, commandId, arrived](bool committed) {
        if (committed) CommandProcessor::countCommitted(*outcome);
        asio::post(self->_ws.get_executor(), [self, outcome, committed, commandId, arrived]() {
            self->onDone(*outcome, committed, commandId);
            using Outcome = ServerMetrics::Outcome;
            const Outcome result = outcome->rejected                      ? Outcome::Rejected
                                   : !committed || outcome->storageFailed ? Outcome::Failed
                                   : outcome->pending.empty()             ? Outcome::Dropped
                                                                          : Outcome::Answered;
            ServerMetrics::instance().envelope(
                commandId, result, std::chrono::duration<double>(std::chrono::steady_clock::now() - arrived).count());
        });
    };
    ++_pending;
    ++_state.inFlight;
    if (!_state.worker.submit(std::move(task), _lane)) {
        --_pending;
        --_state.inFlight;
    }
}

void ChannelSession::onDone(const ChannelReply& outcome, bool committed, int32_t commandId) {
    --_pending;
    --_state.inFlight;
    if (!outcome.rejected) _authenticated = true;
    if (committed && !outcome.storageFailed) {
        for (const PendingMessage& message : outcome.pending) _outbox.push_back(_state.compressed(message));
        engine::AutoreleasePool::shared().drain();
    } else if (!outcome.rejected) {
        // Nothing of it was stored: the client says so and the player may try again.
        _outbox.push_back(std::make_shared<const std::string>(ReplyCompression::compress(
            CommandProcessor::tryAgain(commandId), _state.options.replyCompression)));
        engine::AutoreleasePool::shared().drain();
    }
    if (outcome.rejected && ++_rejected >= _state.options.maxRejectedEnvelopes) {
        EventLog::note(_peer, "closed: repeated envelopes without a live login");
        closeWhenDone(websocket::close_code::policy_error);
    }
    write();
    _state.maybeFinish();
}

void ChannelSession::write() {
    if (_writing || _closeSent) return;
    if (_outbox.empty()) {
        if (_closing && _pending == 0) sendClose();
        return;
    }
    _writing = true;
    auto self = shared_from_this();
    _ws.binary(true);
    _ws.async_write(asio::buffer(*_outbox.front()), [self](error_code ec, size_t) {
        self->_writing = false;
        if (ec) return;
        self->_outbox.erase(self->_outbox.begin());
        self->write();
    });
}

void ChannelSession::closeWhenDone(websocket::close_code code) {
    if (!_closing) _closeCode = code;
    _closing = true;
    write();
}

void ChannelSession::sendClose() {
    _closeSent = true;
    auto self = shared_from_this();
    // The client has a moment to answer; one that goes on sending instead is cut off.
    _closeDeadline.expires_after(kCloseWait);
    _closeDeadline.async_wait([self](error_code ec) {
        if (ec) return;
        error_code ignored;
        self->_ws.next_layer().close(ignored);
    });
    _ws.async_close(_closeCode, [self](error_code) { self->_closeDeadline.cancel(); });
}
