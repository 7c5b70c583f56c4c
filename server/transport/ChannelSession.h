#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "server/pipeline/CommandProcessor.h"
#include "server/pipeline/ReplyCache.h"
#include "server/transport/AsioNames.h"
#include "server/transport/RateLimiter.h"

class ByteBudgets;
class ConnectionSlot;
struct ServerState;

// The WebSocket command channel of one client. Held by shared pointers (its own pending handlers; the
// server's list holds it weakly); after construction every call runs on the channel's strand.
class ChannelSession : public std::enable_shared_from_this<ChannelSession> {
public:
    ChannelSession(tcp::socket socket, std::shared_ptr<ConnectionSlot> slot, ServerState& state);

    ~ChannelSession();

    // Completes the WebSocket handshake of `request` and starts reading; before any other call.
    void accept(http::request<http::string_body> request);

    // The channel's strand.
    asio::any_io_executor executor() { return _ws.get_executor(); }

    // Closes the connection when its client has had its time: nothing came for `idle` and nothing is owed to
    // it, no envelope with a live login came within the login time of opening, or a message it began has not
    // come whole within the message time. On the strand.
    void closeIfOverdue(std::chrono::steady_clock::time_point now, std::chrono::seconds idle);

    // The server is going down: answer what was taken, then close with "going away". On the strand.
    void beginShutdown();

    // Whether an envelope with a live login has come on it; any thread.
    bool authenticated() const { return _authenticated; }

    // Closes it to make room for a newer channel (it has no live login yet); any thread.
    void evict();

private:
    // Reads the next message piece by piece: a channel waiting for its next message holds a small buffer
    // only, the rest of a message is read in large steps.
    void read();

    void onRead(error_code ec);

    // Counts `bytes` of an unfinished message against the budget all channels share; false (the channel is
    // closed) when the budget is spent and this message is more than a small one.
    bool holdPartial(size_t bytes);
    // Closes the connection at once, saying why in the log.
    void drop(const char* why);
    // An envelope over a rate: dropped, and the channel closed when that keeps happening.
    void overLimit(const char* which);
    // A message of `bytes` was over `key`'s byte budget in `budgets` (null: over the channel's envelope
    // rate): the channel reads nothing more until that budget or rate could take it, so that TCP holds
    // the sender back instead of the server reading what it would drop.
    void owe(ByteBudgets* budgets, const std::string& key, size_t bytes);
    // A message that is no envelope still spends its `bytes` of its address's budget (else junk would
    // be read as fast as it comes).
    void spendWithoutEnvelope(size_t bytes);
    // Seconds until the budget owed holds the bytes owed (0: read on).
    double owedSeconds();

    // A run goes to the verifier pool first; envelopes after it wait on the channel until it is back, so
    // the store still takes the channel's envelopes in the order they came. On the strand.
    // A prepared envelope and when its message arrived (its latency counts from there).
    struct Arrived {
        std::shared_ptr<PreparedEnvelope> prepared;
        std::chrono::steady_clock::time_point at;
    };

    // An envelope refused before it reached the pipeline: counted with `reason`.
    static void dropped(const char* reason);

    void hand(Arrived envelope);

    void start(Arrived envelope);

    // A run is back from the verifier pool: it goes to the store, then the envelopes held behind it.
    void verified(const Arrived& envelope);

    void submit(PreparedEnvelope envelope, std::chrono::steady_clock::time_point arrived);

    void onDone(const ChannelReply& outcome, bool committed, int32_t commandId);

    void write();

    void closeWhenDone(websocket::close_code code);

    void sendClose();

    // On the bare socket: the channel's timeouts are the WebSocket's own and the idle sweep's.
    websocket::stream<tcp::socket> _ws;
    // Holds the next read while the channel is over its envelope rate, or its address or account over its
    // byte budget.
    asio::steady_timer _pause;
    // Closes the connection when the client does not answer the closing handshake in time.
    asio::steady_timer _closeDeadline;
    ByteBudgets* _owedTo = nullptr;
    std::string _owedKey;
    size_t _owed = 0;
    size_t _largestOwed = 0;
    std::shared_ptr<ConnectionSlot> _slot;
    ServerState& _state;
    std::string _peer;
    RateLimiter _limiter;
    std::shared_ptr<ChannelState> _channel;
    // The credentials of the last envelope read and their digests (the next one with the same needs none).
    KnownCredentials _known;
    // The store queue of this channel's envelopes (one queue keeps them in order).
    size_t _lane;
    bool _laneOfAccount = false;
    std::chrono::steady_clock::time_point _lastHeard = std::chrono::steady_clock::now();
    const std::chrono::steady_clock::time_point _opened = std::chrono::steady_clock::now();
    // When the last whole message came, and whether it came soon after the one before (the channel is busy).
    std::chrono::steady_clock::time_point _lastMessage{};
    bool _busy = false;
    // When the first bytes of the message being read came (zero between messages).
    std::chrono::steady_clock::time_point _messageStarted{};
    // Bytes of the unfinished message counted against the server's budget.
    size_t _partial = 0;
    std::atomic<bool> _authenticated{false};
    beast::flat_buffer _buffer;
    // Compressed replies waiting to be written (cached ones are shared, not copied).
    std::vector<ReplyCache::Bytes> _outbox;
    size_t _pending = 0;
    // A run is with the verifier pool; the envelopes that came after it wait here.
    bool _verifying = false;
    std::deque<Arrived> _held;
    double _overLimit = 0;
    int _rejected = 0;
    bool _writing = false;
    bool _closing = false;
    bool _closeSent = false;
    bool _shuttingDown = false;
    websocket::close_code _closeCode = websocket::close_code::normal;
};
