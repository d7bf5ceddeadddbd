// Memory of photos edited into a board and saved, against the same board
// opened afresh: fifteen JPEG photos of 4000 x 3000 are each read as the
// picture setup reads a chosen file, drawn into a cell, encoded as PNG and
// saved (here to a file of their own, standing for their row of the store),
// then held as a picture saved there is. The board is then dropped and opened
// afresh from the saved files in the same process, so that both figures carry
// the same libraries and threads. Resident memory is read once the freed pages
// are given back. The goal: the edited board within 1.3 times the fresh one.
//
//   build/bin/picture_saved_memory_bench [--keep-data]

#include "resident.h"
#include "platform/core/background_work.h"
#include "platform/pictures/picture.h"
#include "platform/ui/graphics.h"
#include "support/files_and_pictures.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kPhotos = 15;
constexpr int kCell = 110;

// A saved picture's data, in its own file.
class SavedFile : public wl::StoredData {
public:
    explicit SavedFile(std::string path) : m_path(std::move(path)) {}
    wl::StoredRead Read() const override
    {
        std::ifstream in(m_path, std::ios::binary);
        if (!in)
            return {};
        return {wl::StoredRead::Outcome::Read,
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
    }

private:
    std::string m_path;
};

void DrawInCells(const std::vector<wl::Ref<wl::Picture>>& board)
{
    QImage surface(kCell * kPhotos, kCell, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&surface);
    wl::Graphics g(painter, surface.width(), surface.height());
    for (std::size_t i = 0; i < board.size(); ++i)
        g.DrawPicture(board[i], static_cast<int>(i) * kCell, 0, kCell, kCell, 0, 0, board[i]->Width(),
                      board[i]->Height());
}

std::string Saved(const std::string& folder, int n) { return folder + "/saved" + std::to_string(n) + ".png"; }

// The board opened afresh from the saved files, drawn.
std::vector<wl::Ref<wl::Picture>> Fresh(const std::string& folder)
{
    std::vector<wl::Ref<wl::Picture>> board;
    for (int n = 0; n < kPhotos; ++n) {
        const auto stored = std::make_shared<SavedFile>(Saved(folder, n));
        board.push_back(wl::Picture::_FromStoredData(stored, stored->Read().bytes.substr(0, 4096)));
    }
    DrawInCells(board);
    return board;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    // With --keep-data the saved pictures keep their PNG data, for comparison.
    const bool leaveInStore = !(argc > 1 && std::string(argv[1]) == "--keep-data");
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    for (int n = 0; n < kPhotos; ++n)
        wltest::Photo(4000, 3000, n + 1)
            .save(QString::fromStdString(dir + "/photo" + std::to_string(n) + ".jpg"), "JPEG", 95);
    std::printf("%d photos of 4000 x 3000 as JPEG files; resident at the start %.1f MB\n", kPhotos, ResidentMb());

    std::vector<wl::Ref<wl::Picture>> board;
    for (int n = 0; n < kPhotos; ++n) {
        auto picture = wl::ReadPictureFileLater(dir + "/photo" + std::to_string(n) + ".jpg", kCell, kCell, {});
        if (!picture || !picture->WaitUntilRead())
            return 1;
        DrawInCells({picture});
        std::ofstream(Saved(dir, n), std::ios::binary) << picture->Encode("public.png", -1);
        if (leaveInStore)
            picture->_SavedIn(std::make_shared<SavedFile>(Saved(dir, n)));
        board.push_back(picture);
    }
    wl::FinishBackgroundWorkForTesting();
    DrawInCells(board);
    const double edited = ResidentMb();
    board.clear();
    const double none = ResidentMb();
    board = Fresh(dir);
    const double fresh = ResidentMb();
    std::printf("resident after editing and saving %d photos: %.1f MB; once they are dropped: %.1f MB; the same "
                "board opened afresh: %.1f MB\n",
                kPhotos, edited, none, fresh);
    std::printf("edited board at %.2f times the fresh one (goal within 1.3)\n", edited / fresh);
    board.clear();
    wl::StopBackgroundWork();
    return 0;
}
