// Time to create a new picture store (App.Event_Open on a first start): the
// first run of the process (reading the default picture and encoding it) and
// the runs after it, each into a fresh preferences folder.
// Usage: picture_store_bench [runs]

#include "app/app.h"
#include "app/shipped_pictures.h"
#include "platform/ui/application.h"
#include "platform/pictures/picture.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    wl::InitialiseRuntime(argc, argv);

    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("wordlark-bench-" + std::to_string(::getpid()));
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const fs::path config = root / std::to_string(i);
        fs::create_directories(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        {
            wordlark::App app;
            app.Event_Open();
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!fs::exists(config / "WLKE" / "WLKDB.rsd")) {
            std::fprintf(stderr, "no store was made\n");
            wl::ShutdownRuntime();
            return 1;
        }
    }
    const auto size = fs::file_size(root / "0" / "WLKE" / "WLKDB.rsd");
    fs::remove_all(root);

    std::printf("store creation, first in the process: %.1f ms\n", ms.front());
    if (runs > 1) {
        std::vector<double> rest(ms.begin() + 1, ms.end());
        std::sort(rest.begin(), rest.end());
        std::printf("store creation, later (%zu runs): min %.1f ms, median %.1f ms, max %.1f ms\n", rest.size(),
                    rest.front(), rest[rest.size() / 2], rest.back());
    }
    std::printf("store size: %.1f KB\n", static_cast<double>(size) / 1024);

    // What a store creation saves by encoding the one default picture once
    // rather than for each of its 154 rows.
    if (auto shipped = wordlark::global::AddPicture()) {
        const std::string png = shipped->Encode("public.png", -1);
        double total = 0;
        constexpr int kEncodes = 20;
        for (int i = 0; i < kEncodes; ++i) {
            // A picture of pixels, not of PNG data, which would give its data back unencoded.
            auto fresh = std::make_shared<wl::Picture>(shipped->decodedImage());
            const auto start = std::chrono::steady_clock::now();
            fresh->Encode("public.png", -1);
            total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        std::printf("PNG encoding of the default picture (%dx%d): %.2f ms\n", shipped->Width(), shipped->Height(),
                    total / kEncodes);
    }
    return wl::ShutdownRuntime();
}
