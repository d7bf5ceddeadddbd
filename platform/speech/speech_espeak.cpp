// espeak-ng in-process, played through the system's sound server.

#include "platform/speech/speech_service.h"

#include <espeak-ng/speak_lib.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wl::speech {

namespace {

// ---- the sound server -------------------------------------------------------------

class SoundServerOut : public AudioOut {
public:
    ~SoundServerOut() override { Close(); }

    bool Open(int sampleRate) override
    {
        if (m_stream && m_rate == sampleRate && Connected())
            return true;
        Close();
        const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(sampleRate), 1};
        const auto bytesFor = [&](int ms) { return static_cast<uint32_t>(sampleRate / 1000 * ms * 2); };
        // A short buffer: what is queued when the user presses another
        // picture is thrown away, and synthesis never runs far ahead.
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = bytesFor(60);
        attr.prebuf = bytesFor(10);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        int error = 0;
        m_stream = pa_simple_new(nullptr, "Wordlark", PA_STREAM_PLAYBACK, nullptr, "Speech", &spec, nullptr, &attr,
                                 &error);
        if (!m_stream) {
            std::fprintf(stderr, "wordlark: no sound output: %s\n", pa_strerror(error));
            return false;
        }
        m_rate = sampleRate;
        return true;
    }

    bool Write(const int16_t* samples, size_t count) override
    {
        if (!m_stream)
            return false;
        int error = 0;
        if (pa_simple_write(m_stream, samples, count * sizeof(int16_t), &error) < 0) {
            Close();
            return false;
        }
        return true;
    }

    void Flush() override
    {
        if (m_stream)
            pa_simple_flush(m_stream, nullptr);
    }

    void Close() override
    {
        if (!m_stream)
            return;
        pa_simple_drain(m_stream, nullptr);
        pa_simple_free(m_stream);
        m_stream = nullptr;
    }

private:
    // A stream outlives its sound server when that restarts; the next text
    // then needs a new one, or it is lost.
    bool Connected()
    {
        int error = 0;
        return pa_simple_get_latency(m_stream, &error) != static_cast<pa_usec_t>(-1);
    }

    pa_simple* m_stream = nullptr;
    int m_rate = 0;
};

// ---- espeak-ng ------------------------------------------------------------------------

// espeak-ng keeps its state in globals: one user at a time.
std::mutex& EspeakMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The sample rate once espeak-ng is loaded, 0 before, -1 when it cannot be.
int g_espeakRate = 0;

struct Synthesis {
    AudioOut* out = nullptr;
    const StopRequested* stop = nullptr;
    bool stopped = false;
    bool failed = false;
};

int OnSamples(short* wav, int count, espeak_EVENT* events)
{
    auto* synthesis = static_cast<Synthesis*>(events->user_data);
    if ((*synthesis->stop)()) {
        synthesis->stopped = true;
        return 1;
    }
    if (wav && count > 0 && !synthesis->out->Write(wav, static_cast<size_t>(count))) {
        synthesis->failed = true;
        return 1;
    }
    return 0;
}

// The language of the user's locale (LC_ALL, LC_MESSAGES, LANG), such as
// "de" or "pt-br"; empty for the C locale.
std::string LocaleLanguage()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string locale(value);
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale == "C" || locale == "POSIX")
            return {};
        for (char& c : locale)
            c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return locale;
    }
    return {};
}

bool LoadEspeak()
{
    if (g_espeakRate != 0)
        return g_espeakRate > 0;
    // Synchronous: samples come back to us, so a cut-off is ours to make
    // and takes effect at the next 10 ms chunk.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 10, nullptr, 0);
    if (rate <= 0) {
        g_espeakRate = -1;
        std::fprintf(stderr, "wordlark: espeak-ng could not be loaded\n");
        return false;
    }
    espeak_SetSynthCallback(OnSamples);
    // espeak-ng's own default voice, in the user's language when it has one.
    const std::string language = LocaleLanguage();
    if (!language.empty()) {
        espeak_VOICE wanted{};
        wanted.languages = language.c_str();
        if (espeak_SetVoiceByProperties(&wanted) != EE_OK) {
            const std::string base = language.substr(0, language.find('-'));
            wanted.languages = base.c_str();
            espeak_SetVoiceByProperties(&wanted);
        }
    }
    g_espeakRate = rate;
    return true;
}

class EspeakVoice : public LocalVoice {
public:
    explicit EspeakVoice(std::unique_ptr<AudioOut> out) : m_out(std::move(out)) {}

    bool Prepare() override
    {
        std::lock_guard lock(EspeakMutex());
        return LoadEspeak() && m_out->Open(g_espeakRate);
    }

    Result Say(const std::string& text, const StopRequested& stop) override
    {
        std::lock_guard lock(EspeakMutex());
        if (!LoadEspeak() || !m_out->Open(g_espeakRate))
            return Result::Failed;
        Synthesis synthesis{m_out.get(), &stop};
        const espeak_ERROR error = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                                nullptr, &synthesis);
        if (synthesis.stopped) {
            m_out->Flush();
            return Result::Stopped;
        }
        return error == EE_OK && !synthesis.failed ? Result::Said : Result::Failed;
    }

    void Silence() override
    {
        std::lock_guard lock(EspeakMutex());
        m_out->Flush();
    }

    void Idle() override
    {
        std::lock_guard lock(EspeakMutex());
        m_out->Close();
    }

private:
    std::unique_ptr<AudioOut> m_out;
};

} // namespace

std::unique_ptr<AudioOut> MakeSoundServerOut() { return std::make_unique<SoundServerOut>(); }

std::unique_ptr<LocalVoice> MakeEspeakVoice(std::unique_ptr<AudioOut> out)
{
    return std::make_unique<EspeakVoice>(std::move(out));
}

} // namespace wl::speech
