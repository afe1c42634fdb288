#pragma once

// The pages of the home pages (the ERP home page's list pages, report centres and dialogs):
// each folder registers its own pages here, by caption, from its registration function
// (RegisterMasterDataPages() and the like, called once by the program entry through the
// registration function of the folder above it). The ERP home page has a fixed tree of its own
// (TFrameErpManager::Entries: groups, order, how each entry opens and the rights it asks); it
// takes an entry's page or dialog from here by caption and shows a placeholder while none is
// registered. A registration states the same group, rights and re-creation as that tree (a test
// holds them together), so that it reads true where it stands.

#include <QString>

#include <functional>
#include <vector>

class QWidget;

struct TPageEntry {
    // The home page ("进销存") and the tree group under it ("基础数据").
    QString Home;
    QString Group;
    // The entry's caption, also the page's module name.
    QString Caption;
    // Order within the group (smaller first; equal ones in registration order).
    int Order = 0;
    // Creates the page with the home page as owner and parent.
    std::function<QWidget*(QWidget* Owner)> Create;
    // Runs on every choice of the entry, after creation, before the page comes to front.
    std::function<void(QWidget* Page)> Open;
    // Ask CheckPermission(Caption, "查看") before opening (a refusal opens nothing).
    bool AskBrowseRight = false;
    // Free the page and create it anew on every choice (instead of keeping it).
    bool Recreate = false;
    // Ask CheckPermission(Caption, "编辑") as well (after "查看" when that is asked).
    bool AskEditRight = false;
    // A modal dialog instead of a page: run on every choice (made, shown modally, freed), with
    // the home page as parent; Create and Open are not used.
    std::function<void(QWidget* Owner)> RunModal;
};

class TPageEntries {
public:
    // A second entry with the same home and caption replaces the first.
    static void Register(TPageEntry Entry);
    // The entries of a home page, grouped in registration order of their groups, by Order within.
    static std::vector<TPageEntry> Of(const QString& Home);
    // Null when the home page has no such entry.
    static const TPageEntry* Find(const QString& Home, const QString& Caption);
};

// Page factories for entries: a page class with a constructor (owner) and an Open().
template <typename T> std::function<QWidget*(QWidget*)> CreatePage() {
    return [](QWidget* owner) -> QWidget* { return new T(owner); };
}
template <typename T> std::function<void(QWidget*)> OpenPage() {
    return [](QWidget* page) { static_cast<T*>(page)->Open(); };
}

// What an ERP home-page entry asks besides its page (see TPageEntry).
struct TErpPageFlags {
    bool AskBrowseRight = false;
    bool Recreate = false;
    bool AskEditRight = false;
};

// An entry of the ERP home page ("进销存") for the page class T (constructor (owner), Open()):
// RegisterErpPage<TFrameBankBrowse>(u"基础数据"_s, u"银行账户"_s, 60);
template <typename T>
void RegisterErpPage(const QString& Group, const QString& Caption, int Order, TErpPageFlags Flags = {}) {
    TPageEntries::Register({.Home = QStringLiteral("进销存"),
                            .Group = Group,
                            .Caption = Caption,
                            .Order = Order,
                            .Create = CreatePage<T>(),
                            .Open = OpenPage<T>(),
                            .AskBrowseRight = Flags.AskBrowseRight,
                            .Recreate = Flags.Recreate,
                            .AskEditRight = Flags.AskEditRight});
}
