/*
 * Adapts a SmartTransport, which opens SmartStreams, to libgit2's smart subtransport callbacks.
 * make_smart_transport passes the transport and mode to git_transport_smart, whose callback moves
 * them into a heap SubtransportState behind a SubtransportRecord. libgit2 then calls action for
 * each Git service, which opens a stream and wraps it in a StreamRecord whose read, write and free
 * callbacks forward to it. In stateful mode, non-listing services instead get the stream the
 * listing opened. libgit2 owns the records until their free callbacks, and current links the state
 * to its stream so either can be freed first.
 */
#include "smart_transport/smart_subtransport.hpp"

#include <exception>
#include <string>
#include <type_traits>

#include "common/guarded.hpp"
#include "common/text.hpp"

namespace git_client {
namespace {

struct SubtransportState;

// libgit2 sees only the leading function table; the rest is found from its address, so both
// records must keep that table first.
struct StreamRecord {
  git_smart_subtransport_stream table;
  SubtransportState* owner;
  SmartStream* stream;
};

struct SubtransportRecord {
  git_smart_subtransport table;
  SubtransportState* state;
};

// A standard-layout record has the same address as its first member, which is what keeps the casts
// in stream_record and subtransport_state valid.
static_assert(std::is_standard_layout_v<StreamRecord>);
static_assert(std::is_standard_layout_v<SubtransportRecord>);

struct SubtransportState {
  std::unique_ptr<SmartTransport> transport;
  SmartMode mode;
  // The stream of the last listing action while libgit2 holds it; stateful mode hands it out again.
  StreamRecord* current = nullptr;
};

constexpr int kGenericFailure = -1;
constexpr int kStreamFailure = -2;
constexpr const char* kTransportFailure = "transport failure";

void set_error(int error_class, const std::string& message) {
  git_error_set_str(error_class, message.c_str());
}

StreamRecord* stream_record(git_smart_subtransport_stream* table) {
  return reinterpret_cast<StreamRecord*>(table);
}

SubtransportState* subtransport_state(git_smart_subtransport* table) {
  return reinterpret_cast<SubtransportRecord*>(table)->state;
}

int stream_read(git_smart_subtransport_stream* table, char* buffer, size_t size,
                size_t* bytes_read) noexcept {
  // Zeroes bytes_read before reading, so a failed read reports none. On failure the stream's
  // message becomes libgit2's network error and kStreamFailure is returned.
  return guarded_git(GIT_ERROR_NONE, kTransportFailure, [&] {
    *bytes_read = 0;
    auto result = stream_record(table)->stream->read(buffer, size);
    if (!result) {
      set_error(GIT_ERROR_NET, result.error().message);
      return kStreamFailure;
    }
    *bytes_read = *result;
    return 0;
  });
}

int stream_write(git_smart_subtransport_stream* table, const char* buffer, size_t length) noexcept {
  return guarded_git(GIT_ERROR_NONE, kTransportFailure, [&] {
    auto result = stream_record(table)->stream->write_all(std::string_view(buffer, length));
    if (!result) {
      set_error(GIT_ERROR_NET, result.error().message);
      return kStreamFailure;
    }
    return 0;
  });
}

// Both unique_ptrs delete at scope end, freeing the record and its stream. Before that, the
// state's current is cleared if it still points here, unless subtransport_free already nulled
// owner.
void stream_free(git_smart_subtransport_stream* table) noexcept {
  std::unique_ptr<StreamRecord> record(stream_record(table));
  std::unique_ptr<SmartStream> stream(record->stream);
  if (record->owner != nullptr && record->owner->current == record.get()) {
    record->owner->current = nullptr;
  }
}

bool is_listing(SmartService service) {
  return service == SmartService::UploadPackLs || service == SmartService::ReceivePackLs;
}

int subtransport_action(git_smart_subtransport_stream** out, git_smart_subtransport* table,
                        const char* url, git_smart_service_t service) noexcept {
  return guarded_git(GIT_ERROR_NONE, kTransportFailure, [&] {
    *out = nullptr;
    SubtransportState& state = *subtransport_state(table);
    auto url_text = utf8_strict(url);
    if (!url_text) {
      set_error(GIT_ERROR_NONE, "remote URL is not valid UTF-8");
      return kGenericFailure;
    }
    // Only services from the upload-pack listing through receive-pack are accepted. The
    // static_cast keeps the number, so SmartService's values must match libgit2's in that range.
    if (service < GIT_SERVICE_UPLOADPACK_LS || service > GIT_SERVICE_RECEIVEPACK) {
      set_error(GIT_ERROR_NONE, "unsupported Git service " + std::to_string(service));
      return kGenericFailure;
    }
    auto smart_service = static_cast<SmartService>(service);

    // A stateful conversation keeps the stream of the listing for the exchange that follows it.
    // libgit2 also asks for the upload-pack service when it closes a push, so any open stream
    // serves.
    if (state.mode == SmartMode::Stateful && !is_listing(smart_service)) {
      // Without a listing earlier in this conversation there is no stream to reuse.
      if (state.current == nullptr) {
        set_error(GIT_ERROR_NONE, "no open stream for the Git service");
        return kGenericFailure;
      }
      *out = &state.current->table;
      return 0;
    }

    auto stream = state.transport->action(*url_text, smart_service);
    // A transport failure is reported with its own class, message and code.
    if (!stream) return report_transport_error(stream.error());
    auto record = std::make_unique<StreamRecord>();
    record->table.subtransport = table;
    record->table.read = stream_read;
    record->table.write = stream_write;
    record->table.free = stream_free;
    record->owner = &state;
    // From here the stream is owned through the record and deleted by stream_free.
    record->stream = stream->release();
    // Every new stream, listing or not, becomes current and replaces the earlier one.
    state.current = record.get();
    *out = &record.release()->table;
    return 0;
  });
}

int subtransport_close(git_smart_subtransport* table) noexcept {
  return guarded_git(GIT_ERROR_NONE, kTransportFailure, [&] {
    auto result = subtransport_state(table)->transport->close();
    // A failed close returns the error's code; unlike report_transport_error, no message is set
    // here.
    return result ? 0 : result.error().code;
  });
}

void subtransport_free(git_smart_subtransport* table) noexcept {
  // At scope end the state, with its transport, is deleted first, then the record.
  std::unique_ptr<SubtransportRecord> record(reinterpret_cast<SubtransportRecord*>(table));
  std::unique_ptr<SubtransportState> state(record->state);
  // A stream libgit2 still holds must not reach back into the freed subtransport.
  if (state->current != nullptr) state->current->owner = nullptr;
}

// Carries the transport and mode into create_subtransport through libgit2's void* parameter; the
// callback moves the transport out.
struct PendingSubtransport {
  std::unique_ptr<SmartTransport> transport;
  SmartMode mode;
};

int create_subtransport(git_smart_subtransport** out, git_transport*, void* param) noexcept {
  return guarded_git(GIT_ERROR_NONE, kTransportFailure, [&] {
    auto& pending = *static_cast<PendingSubtransport*>(param);
    auto state = std::make_unique<SubtransportState>();
    state->transport = std::move(pending.transport);
    state->mode = pending.mode;
    auto record = std::make_unique<SubtransportRecord>();
    record->table.action = subtransport_action;
    record->table.close = subtransport_close;
    record->table.free = subtransport_free;
    record->state = state.release();
    *out = &record.release()->table;
    return 0;
  });
}

}  // namespace

int make_smart_transport(git_transport** out, git_remote* owner,
                         std::unique_ptr<SmartTransport> transport, SmartMode mode) {
  PendingSubtransport pending{std::move(transport), mode};
  git_smart_subtransport_definition definition{};
  definition.callback = create_subtransport;
  // Stateless mode sets libgit2's rpc flag; stateful mode clears it, and action then reuses the
  // listing's stream.
  definition.rpc = mode == SmartMode::Stateless ? 1 : 0;
  definition.param = &pending;
  // libgit2 calls the definition's callback before returning, so `pending` lives long enough.
  return git_transport_smart(out, owner, &definition);
}

// Sets the error's class and message as libgit2's last error and returns its code for the caller
// to pass on.
int report_transport_error(const TransportError& error) {
  set_error(error.error_class, error.message);
  return error.code;
}

// Uses error.outermost() as the message, with no error class and the generic failure code.
TransportError transport_error_from(const Error& error) {
  return TransportError{error.outermost(), GIT_ERROR_NONE, kGenericFailure};
}

}  // namespace git_client
