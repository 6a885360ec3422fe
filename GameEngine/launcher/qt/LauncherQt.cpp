// The launcher's web view on Qt 5 WebKit: the application object, the view, the bridge object
// the pages script, and the access rules that keep pages inside the launcher folder.
#include "launcher/qt/LauncherQt.h"

#include "core/debug/ConsoleBase.h"
#include "launcher/Launcher.h"
#include "launcher/LauncherView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

namespace LauncherQtDetail {

// The engine's String is read as UTF-8, with its byte count passed explicitly rather than found by
// a terminator.
QString FromEngine(const String& text) { return QString::fromUtf8(text.data(), int(text.size())); }

String ToEngine(const QString& text)
{
    // Kept in a named QByteArray so the bytes stay alive while the String copies them.
    const QByteArray bytes = text.toUtf8();
    return String(bytes.constData(), size_t(bytes.size()));
}

// Which URLs pages may load and navigate to: files under the launcher folder, after following
// links and "..". The folder's own URL (the pages' base) counts as inside.
class FolderPolicy {
public:
    void SetFolder(const String& folder)
    {
        // canonicalFilePath follows links and "..", drops a final '/' and is empty for a folder
        // that does not exist. In that case the cleaned path is used instead, and cleanPath also
        // drops the final '/': "/game/Launcher/" becomes "/game/Launcher".
        mFolder = QFileInfo(FromEngine(folder)).canonicalFilePath();
        if (mFolder.isEmpty())
            mFolder = QDir::cleanPath(FromEngine(folder));
    }

    bool Allows(const QUrl& url) const
    {
        if (mFolder.isEmpty() || !url.isLocalFile() || !url.host().isEmpty())
            return false;
        const QFileInfo file(url.toLocalFile());
        QString path = file.canonicalFilePath();
        if (path.isEmpty()) {
            // A file that is not there: judged by the folder it would be in.
            const QString dir = QFileInfo(file.absolutePath()).canonicalFilePath();
            // A missing file inside a missing folder has no canonical folder to judge by, so it is
            // refused.
            if (dir.isEmpty())
                return false;
            path = dir + '/' + file.fileName();
        }
        // The '/' keeps a sibling out: with the folder "/game/Launcher", "/game/LauncherX/a.html"
        // fails, while "/game/Launcher/a.html" passes.
        return path == mFolder || path.startsWith(mFolder + '/');
    }

    bool Check(const QUrl& url, const char* what) const
    {
        if (Allows(url))
            return true;
        ConsoleBase::Log(0) << "Launcher: refused to " << what << " \"" << url.toString().toUtf8().constData()
                            << "\": outside the launcher folder\n";
        return false;
    }

private:
    QString mFolder;  // canonical, without a final '/'
};

// Every load of the page (images, scripts, frames, requests of its scripts) asks this.
class AccessManager : public QNetworkAccessManager {
public:
    explicit AccessManager(const FolderPolicy& policy) : mPolicy(policy) {}

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        // Only GET and HEAD are judged by the folder. Any other operation, such as POST or PUT, is
        // refused even for files inside it.
        const bool read = op == GetOperation || op == HeadOperation;
        if (read && mPolicy.Check(request.url(), "load"))
            return QNetworkAccessManager::createRequest(op, request, data);
        // A refused read was already logged by Check, so only refused sends are logged here.
        if (!read)
            ConsoleBase::Log(0) << "Launcher: refused to send to \"" << request.url().toString().toUtf8().constData()
                                << "\"\n";
        // An address no scheme answers: the page sees a failed load.
        return QNetworkAccessManager::createRequest(GetOperation, QNetworkRequest(QUrl()), nullptr);
    }

private:
    const FolderPolicy& mPolicy;
};

class Page : public QWebPage {
public:
    explicit Page(const FolderPolicy& policy) : mPolicy(policy) {}

protected:
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type) override
    {
        // The policy runs first, so Qt's own decision is asked for allowed URLs only. This covers
        // links, form submits and script navigation.
        return mPolicy.Check(request.url(), "go to") && QWebPage::acceptNavigationRequest(frame, request, type);
    }

private:
    const FolderPolicy& mPolicy;
};

// "VyxLauncherObject" in the page's window.
class Bridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString mScriptRequest READ GetScriptRequest WRITE SetScriptRequest)

public:
    // Set by View::Attach. While it is null, writes are dropped, reads and ExecuteLua answer an
    // empty string, and the other slots do nothing.
    Launcher* mpLauncher = nullptr;

    QString GetScriptRequest() const { return mpLauncher ? FromEngine(mpLauncher->GetRequest()) : QString(); }
    void SetScriptRequest(const QString& request)
    {
        if (mpLauncher)
            mpLauncher->SetRequest(ToEngine(request));
    }

public slots:
    // Static: it starts a launcher of its own rather than using mpLauncher. Launcher::Go answers
    // false while a launcher already runs.
    bool Go(int iMode) { return Launcher::Go(iMode); }
    void OnSetTitle(QString title)
    {
        if (mpLauncher)
            mpLauncher->OnSetTitle(ToEngine(title));
    }
    void OnWindowObjectCleared()
    {
        if (mpLauncher)
            mpLauncher->OnWindowObjectCleared();
    }
    QString ExecuteLua(QString lua)
    {
        return mpLauncher ? FromEngine(mpLauncher->ExecuteLuaForResult(ToEngine(lua))) : QString();
    }
};

class View : public QObject, public LauncherView {
    Q_OBJECT

public:
    View()
    {
        // Created before the page because the page and its access manager are given mPolicy by
        // reference. mPolicy's folder stays empty, refusing everything, until Initialize.
        mpLoop = std::make_unique<QEventLoop>();
        mpWebView = std::make_unique<QWebView>();
        mpPage = new Page(mPolicy);
        mpPage->setNetworkAccessManager(new AccessManager(mPolicy));
        mpPage->networkAccessManager()->setParent(mpPage);
        mpWebView->setPage(mpPage);  // the view owns the page
        // Lets eventFilter see the window being closed by the user, not only through Close.
        mpWebView->installEventFilter(this);
    }

    ~View() override
    {
        // The web view goes before the loop, and before mBridge and mPolicy, which are destroyed
        // after this body and which the page's objects refer to.
        mpWebView.reset();
        mpLoop.reset();
    }

    void Attach(Launcher* launcher) override
    {
        mpLauncher = launcher;
        // Both pointers change together, so detaching also silences the bridge's slots.
        mBridge.mpLauncher = launcher;
    }

    void Initialize(const LauncherViewSettings& settings) override
    {
        // Set first, so the folder is known before any page can load.
        mPolicy.SetFolder(settings.mAllowedFolder);
        mpWebView->setFixedSize(settings.mWidth, settings.mHeight);
        if (QScreen* screen = mpWebView->screen()) {
            const QRect area = screen->availableGeometry();
            // Example: an available area of 1920x1080 at the origin has its centre at (959,539),
            // so an 800x600 view moves to (559,239).
            mpWebView->move(area.center() - QPoint(settings.mWidth / 2, settings.mHeight / 2));
        }
        QFont font(FromEngine(settings.mFontFamily), settings.mFontPoints);
        font.setBold(settings.mbFontBold);
        mpWebView->setFont(font);
        QWebSettings* web = mpWebView->settings();
        web->setAttribute(QWebSettings::JavascriptEnabled, settings.mbJavaScript);
        web->setAttribute(QWebSettings::PrivateBrowsingEnabled, settings.mbPrivateBrowsing);
        web->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, settings.mbLocalContentCanReachRemote);
        // Each call adds another connection, so a second Initialize would report every clearing
        // twice.
        connect(mpPage->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &View::WindowObjectCleared);
    }

    bool AddBridgeObject(const char* name) override
    {
        QWebFrame* frame = mpWebView->page() ? mpWebView->page()->mainFrame() : nullptr;
        if (!frame)
            return false;
        frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
        frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
        // The same Bridge member is added on every call; the page's window object is replaced on
        // each load, so it has to be added again after each clearing.
        frame->addToJavaScriptWindowObject(QString::fromLatin1(name), &mBridge);
        return true;
    }

    void TakeFocus() override
    {
        mpWebView->setFocusPolicy(Qt::StrongFocus);
        mpWebView->setFocus(Qt::ActiveWindowFocusReason);
    }

    void SetTitle(const String& title) override { mpWebView->setWindowTitle(FromEngine(title)); }

    void SetWindowIcon(const String& url) override
    {
        const QUrl icon(FromEngine(url));
        // Only local file URLs set an icon; anything else is ignored without a console line.
        if (icon.isLocalFile())
            QApplication::setWindowIcon(QIcon(icon.toLocalFile()));
    }

    void SetHtml(const String& html, const String& baseUrl) override
    {
        // Each resource the HTML then loads still passes through AccessManager and FolderPolicy.
        mpWebView->setHtml(FromEngine(html), QUrl(FromEngine(baseUrl)));
    }

    bool EvaluateJavaScript(const String& script) override
    {
        QWebFrame* frame = mpWebView->page() ? mpWebView->page()->mainFrame() : nullptr;
        if (!frame)
            return false;
        // The result is discarded; only the lack of a frame is reported.
        frame->evaluateJavaScript(FromEngine(script));
        return true;
    }

    void Show() override { mpWebView->show(); }

    void Close() override
    {
        // Closed runs first, so the loop quits and the launcher is told before the window closes.
        // The Close event that close() then sends reaches eventFilter, which finds mbClosed
        // already set.
        Closed();
        mpWebView->close();
    }

    void RunEventLoop() override
    {
        // QEventLoop::quit has no effect on a later exec, so a view closed before its loop started
        // would otherwise block forever.
        if (!mbClosed)
            mpLoop->exec();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == mpWebView.get() && event->type() == QEvent::Close)
            Closed();
        // Returns false so the close still reaches the web view.
        return false;
    }

private:
    void WindowObjectCleared()
    {
        if (mpLauncher)
            mpLauncher->OnWindowObjectCleared();
    }

    void Closed()
    {
        // The guard means Close and a user's close report only once between them.
        if (mbClosed)
            return;
        mbClosed = true;
        mpLoop->quit();
        if (mpLauncher)
            mpLauncher->OnViewClosed();
    }

    FolderPolicy mPolicy;
    Bridge mBridge;
    std::unique_ptr<QWebView> mpWebView;
    Page* mpPage = nullptr;
    std::unique_ptr<QEventLoop> mpLoop;
    Launcher* mpLauncher = nullptr;
    bool mbClosed = false;
};

// Made once and never deleted here, so it lasts for the rest of the process.
QApplication* spApplication = nullptr;
int sArgc = 1;  // QApplication keeps argc and argv
// argv ends with a null entry after the program's name; both arrays are static because
// QApplication keeps references to them.
char* sArgv[2] = {nullptr, nullptr};

class FrontEnd : public LauncherFrontEnd {
public:
    LauncherView* OpenView() override
    {
        // Qt ends the process when it cannot reach the display it looks for.
        if (!NonEmpty("QT_QPA_PLATFORM") && !NonEmpty("DISPLAY") && !NonEmpty("WAYLAND_DISPLAY"))
            return nullptr;
        MakeApplication();
        return new View();
    }
    // Only the view is deleted; the application object stays.
    void CloseView(LauncherView* view) override { delete view; }

private:
    // One application object for the process: WebKit keeps fonts and timers of the first one,
    // and crashes in the next launcher when it is remade. Qt sets the process's locale from the
    // environment as it starts; the engine's (the "C" numbers) is put back.
    static void MakeApplication()
    {
        if (spApplication)
            return;
        // Copied because the string setlocale returns may be overwritten by the next setlocale
        // call.
        const std::string locale = setlocale(LC_ALL, nullptr);
        // glibc's name for the program as it was invoked.
        sArgv[0] = program_invocation_name;
        spApplication = new QApplication(sArgc, sArgv);
        setlocale(LC_ALL, locale.c_str());
    }

    static bool NonEmpty(const char* name)
    {
        const char* value = getenv(name);
        return value && *value;
    }
};

// A static object, so Install can hand out its address with nothing to free.
FrontEnd sFrontEnd;

}  // namespace LauncherQtDetail

void LauncherQt::Install() { Launcher::InstallFrontEnd(&LauncherQtDetail::sFrontEnd); }

#include "LauncherQt.moc"
