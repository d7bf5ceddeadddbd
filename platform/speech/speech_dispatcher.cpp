// speech-dispatcher through libspeechd: the system's speech service, whose
// voice and rate the user chooses.

#include "platform/speech/speech_service.h"

#include <libspeechd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace wl::speech {

namespace {

class SpeechDispatcherClient : public DispatcherClient {
public:
    explicit SpeechDispatcherClient(bool autospawn) : m_autospawn(autospawn) {}
    ~SpeechDispatcherClient() override
    {
        if (m_connection)
            spd_close(m_connection);
    }

    bool Connect() override
    {
        char* error = nullptr;
        // SPEECHD_ADDRESS, or the user's own socket. Asked for here because
        // spd_open2 leaks the copy it makes itself when it cannot connect.
        SPDConnectionAddress* address = spd_get_default_address(&error);
        if (!address) {
            std::fprintf(stderr, "wordlark: no speech-dispatcher address: %s\n", error ? error : "");
            std::free(error);
            return false;
        }
        m_connection = spd_open2("wordlark", "main", nullptr, SPD_MODE_SINGLE, address, m_autospawn ? 1 : 0, &error);
        SPDConnectionAddress__free(address);
        // Said once: a daemon that is missing is tried again every few seconds.
        static std::atomic<bool> said{false};
        if (!m_connection && error && !said.exchange(true))
            std::fprintf(stderr, "wordlark: speech-dispatcher not reached: %s\n", error);
        std::free(error);
        return m_connection != nullptr;
    }

    bool Say(const std::string& text) override { return spd_say(m_connection, SPD_TEXT, text.c_str()) >= 0; }

    bool Cancel() override { return spd_cancel(m_connection) == 0; }

private:
    bool m_autospawn;
    SPDConnection* m_connection = nullptr;
};

} // namespace

std::unique_ptr<DispatcherClient> MakeSpeechDispatcherClient(bool autospawn)
{
    return std::make_unique<SpeechDispatcherClient>(autospawn);
}

} // namespace wl::speech
