// The image of a saved game on the test window's device: the back buffer captured, stored after the
// save and read back from the file with its pixels; the image tools/fixtures/make_save_fixtures.py
// writes as the engine does; and damaged image parts refused with a line.

#include "game_state/GameStateTestHelpers.h"

#include "render/GLDeviceTestHelpers.h"

#include "render/device/ZqGL.h"
#include "render/textures/ZqTexture.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileSysBase.h"
#include "support/MemoryFileSysScope.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace zqtest {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

class GLSaveImage : public SceneActivationTest {
protected:
    static void SetUpTestSuite() { GLDeviceScope::PrepareSuite(); }
    void SetUp() override
    {
        ASSERT_NE(GLTestContext::Window(), nullptr) << "no OpenGL context";
        SceneActivationTest::SetUp();
        ASSERT_NE(mDevice.emplace(kWidth, kHeight).BackBuffer(), nullptr);
        char folder[] = "/tmp/zqsaveimageXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mUserPath = std::string(folder) + "/";
        mpUser = new DirectoryiPhone();
        mpUser->Init(mUserPath.c_str(), false, kFileFlash);
        FileSysBase::pgFileSys->AddDirectory(mpUser, true);
        FileSysBase::pgFileSys->SetHomeDirectory(FileSysBase::kHomeUser, Ptr<FileSys_Directory>(mpUser));
        ScriptManager::sMostRecentFile = "start.lua";
        AddFile("start.lua", "");
    }
    void TearDown() override
    {
        SaveLoadManager::sLoadFileName.clear();
        SaveLoadManager::sLoadGame = SaveGame();
        ScriptManager::smLoadFile.clear();
        ScriptManager::sMostRecentFile.clear();
        SaveLoadManager::ClearRuntimeProperties(true);
        FileSysBase::pgFileSys->SetHomeDirectory(FileSysBase::kHomeUser, Ptr<FileSys_Directory>());
        delete mpUser;
        std::error_code ec;
        std::filesystem::remove_all(mUserPath, ec);
        SceneActivationTest::TearDown();
        mDevice.reset();
    }

    // The upper `split` rows of the back buffer in one colour, the rest in another.
    static void Paint(int split, const uint8_t upper[3], const uint8_t lower[3])
    {
        RenderDevice::_BindCurrentFrameBuffer();
        zqgl.Enable(GL_SCISSOR_TEST);
        zqgl.Scissor(0, 0, kWidth, kHeight - split);
        zqgl.ClearColor(lower[0] / 255.0f, lower[1] / 255.0f, lower[2] / 255.0f, 1.0f);
        zqgl.Clear(GL_COLOR_BUFFER_BIT);
        zqgl.Scissor(0, kHeight - split, kWidth, split);
        zqgl.ClearColor(upper[0] / 255.0f, upper[1] / 255.0f, upper[2] / 255.0f, 1.0f);
        zqgl.Clear(GL_COLOR_BUFFER_BIT);
        zqgl.Disable(GL_SCISSOR_TEST);
    }
    // The texture's level 0 as RGB bytes, rows as the texture holds them (the screen's top first).
    static std::vector<uint8_t> Texels(const ZqTexture& texture)
    {
        std::vector<uint8_t> texels(size_t(texture.mWidth) * texture.mHeight * 3);
        zqgl.BindTexture(GL_TEXTURE_2D, texture.GetGLTexture());
        zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        zqgl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        return texels;
    }
    std::string Bytes(const std::string& name) const
    {
        std::ifstream in(mUserPath + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void Write(const std::string& name, const std::string& bytes) const
    {
        FileInterface* file = mpUser->OpenFile(String(name.c_str()), kFileModeWrite);
        ASSERT_NE(file, nullptr) << name;
        EXPECT_EQ(file->Write(bytes.data(), int(bytes.size())), int(bytes.size()));
        EXPECT_TRUE(FileSysBase::pgFileSys->CloseFile(file));
    }
    static uint32_t Word(const std::string& bytes, size_t at)
    {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word |= uint32_t(uint8_t(bytes.at(at + i))) << (8 * i);
        return word;
    }
    static void SetWord(std::string& bytes, size_t at, uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            bytes.at(at + i) = char(word >> (8 * i));
    }

    std::optional<GLDeviceScope> mDevice;
    std::string mUserPath;
    DirectoryiPhone* mpUser = nullptr;
};

TEST_F(GLSaveImage, TheCapturedImageComesBackFromTheSaveFile)
{
    const uint8_t sky[3] = {40, 90, 200};
    const uint8_t ground[3] = {120, 80, 10};
    Paint(10, sky, ground);
    SaveLoadManager::CaptureSaveGameImage();
    SaveLoadManager::GetRuntimeProperties("logic.prop")->SetKeyValue<int>(Symbol("Score"), 7);
    ASSERT_TRUE(SaveLoadManager::Save("pictured", true));
    ASSERT_TRUE(SaveLoadManager::Save("plain", false));

    // The trailer: the image starts where a save without one ends.
    const std::string file = Bytes("pictured.save");
    const std::string plain = Bytes("plain.save");
    ASSERT_GT(file.size(), plain.size() + size_t(kWidth) * kHeight * 3);
    EXPECT_EQ(Word(file, file.size() - 4), SaveLoadManager::kImageMarker);
    EXPECT_EQ(Word(file, file.size() - 8), plain.size());
    EXPECT_EQ(file.compare(0, plain.size(), plain), 0);

    // The screen changes and is captured again; the save's own image is what comes back.
    const uint8_t black[3] = {0, 0, 0};
    Paint(kHeight, black, black);
    SaveLoadManager::CaptureSaveGameImage();
    Handle<ZqTexture> image = SaveLoadManager::GetSaveGameImage("pictured");
    ASSERT_NE(image.ObjectPointer(), nullptr);
    ASSERT_EQ(image->mWidth, uint32_t(kWidth));
    ASSERT_EQ(image->mHeight, uint32_t(kHeight));
    const std::vector<uint8_t> texels = Texels(*image.ObjectPointer());
    for (int y : {0, 9, 10, kHeight - 1}) {
        SCOPED_TRACE(y);
        const uint8_t* expected = y < 10 ? sky : ground;
        for (int x : {0, kWidth - 1}) {
            const uint8_t* texel = texels.data() + (size_t(y) * kWidth + x) * 3;
            EXPECT_EQ(std::vector<int>(texel, texel + 3), std::vector<int>(expected, expected + 3));
        }
    }
    // A save without an image gives none, and no line.
    EXPECT_EQ(SaveLoadManager::GetSaveGameImage("plain").ObjectPointer(), nullptr);
    EXPECT_EQ(CountLines("is damaged"), 0);
}

// A save whose image an independent writer laid out as the engine writes one: the pixels as given.
TEST_F(GLSaveImage, AnImageOfRawPixelsWrittenByTheFixtureWriter)
{
    Write("pixels.save", MemoryFileSysScope::ReadFixture("save/pixels.save"));
    Handle<ZqTexture> image = SaveLoadManager::GetSaveGameImage("pixels");
    ASSERT_NE(image.ObjectPointer(), nullptr);
    ASSERT_EQ(image->mWidth, 6u);
    ASSERT_EQ(image->mHeight, 4u);
    // make_d3dtx_fixtures.raw_pixels: channel c of (x, y) is (7x + 31y + 3c) mod 256.
    const std::vector<uint8_t> texels = Texels(*image.ObjectPointer());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(texels[(size_t(y) * 6 + x) * 3 + c], (7 * x + 31 * y + 3 * c) % 256) << x << "," << y;
}

// Image parts damaged behind an intact trailer: no image, one line naming the save. The saved game
// itself still loads.
TEST_F(GLSaveImage, DamagedImagePartsAreRefusedWithALine)
{
    const uint8_t grey[3] = {100, 100, 100};
    Paint(kHeight, grey, grey);
    SaveLoadManager::CaptureSaveGameImage();
    ASSERT_TRUE(SaveLoadManager::Save("good", true));
    const std::string good = Bytes("good.save");
    const size_t start = Word(good, good.size() - 8);
    const size_t end = good.size() - 8;
    ASSERT_LT(start, end);

    const struct {
        const char* mName;
        std::function<void(std::string&)> mDamage;
    } cases[] = {
        // The pixels cut short: the trailer's 8 bytes would otherwise stand in for them.
        {"cut", [&](std::string& s) { s.erase(end - 300, 300); }},
        // Bytes between the image's end and the trailer.
        {"longer", [&](std::string& s) { s.insert(end, 5, '\x7f'); }},
        // The image stream's header.
        {"header", [&](std::string& s) { s.replace(start, 4, "XXXX"); }},
        // An offset inside the game's own stream, and one into the image.
        {"offset_inside_game", [&](std::string& s) { SetWord(s, s.size() - 8, 4); }},
        {"offset_into_image", [&](std::string& s) { SetWord(s, s.size() - 8, uint32_t(start + 1)); }},
        // Nothing of the image but the start of its stream.
        {"stream_cut", [&](std::string& s) { s.erase(start + 20, end - start - 20); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        std::string bytes = good;
        c.mDamage(bytes);
        const std::string name = std::string("damaged_") + c.mName;
        Write(name + ".save", bytes);
        mEntries.mEntries.clear();
        EXPECT_EQ(SaveLoadManager::GetSaveGameImage(name.c_str()).ObjectPointer(), nullptr);
        EXPECT_EQ(CountLines("The image of the save \"" + name + ".save\" is damaged."), 1);
    }
    SaveLoadManager::Load("damaged_cut");
    EXPECT_TRUE(SaveLoadManager::Update());
}

}  // namespace
}  // namespace zqtest
