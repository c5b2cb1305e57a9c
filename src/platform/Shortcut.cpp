#include "platform/Shortcut.h"

#include <system_error>

#include "platform/AtomicFile.h"

#ifdef _WIN32
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>
#else
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#endif

namespace orbelo::platform {

namespace {

// Escapes of a value of type string: backslash, line breaks and tabs.
std::string EscapeString(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// One argument of an Exec line: always in double quotes, with the characters that stay special
// inside them escaped by a backslash, and "%" doubled so that it is not a field code.
std::string QuoteExecArgument(const std::string& argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string LauncherText(const std::string& programFolder) {
    const std::string target = programFolder + "/IntegracaoOrbelo";
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Version=1.0\n";
    text += std::string("Name=") + kShortcutName + "\n";
    text += std::string("Comment=") + kShortcutName + "\n";
    text += "Exec=" + EscapeString(QuoteExecArgument(target) + " -c") + "\n";
    text += "Path=" + EscapeString(programFolder + "/") + "\n";
    text += "Terminal=false\n";
    return text;
}

#ifdef _WIN32

std::string ShortcutFileName() {
    return std::string(kShortcutName) + ".lnk";
}

bool WriteConfigShortcut(const std::string& folder) {
    HRESULT init = CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
        if (SUCCEEDED(init)) CoUninitialize();
        return false;
    }
    const std::string target = folder + "\\IntegracaoOrbelo.exe";
    link->SetDescription(kShortcutName);
    link->SetPath(target.c_str());
    link->SetArguments("-c");
    link->SetWorkingDirectory((folder + "\\").c_str());
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        std::string name = folder + "\\" + ShortcutFileName();
        std::wstring wide(name.begin(), name.end());
        file->Save(wide.c_str(), TRUE);
        file->Release();
    }
    link->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    return true;
}

#else

std::string ShortcutFileName() {
    return std::string(kShortcutName) + ".desktop";
}

// True when the file holds exactly `content` with exactly the permission bits `mode`.
bool FileAlreadyIs(const std::string& path, const std::string& content, unsigned mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07777) != mode ||
        static_cast<size_t>(st.st_size) != content.size())
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.good() || in.eof() ? held == content : false;
}

bool WriteConfigShortcut(const std::string& folder) {
    try {
        // File managers start only launchers that are marked executable. A launcher that is already
        // right is left as it is: every run would otherwise flush the same bytes to disk again.
        const std::string path = folder + "/" + ShortcutFileName();
        const std::string text = LauncherText(folder);
        if (!FileAlreadyIs(path, text, 0755)) ReplaceFileAtomically(path, text, 0755);
    } catch (const std::system_error&) {
        // The shortcut is a convenience; a run goes on without it.
    }
    return true;
}

#endif

}  // namespace orbelo::platform
