#pragma once

#include "album/AlbumPageBase.h"

// The album page of the Veyka site: the page greets the user with the account of the
// sample address and tells how to find an account.
class AlbumPage : public AlbumPageBase {
    Q_OBJECT
public:
    AlbumPage(RunContext& context, AppSettings& settings, QWidget* parent = nullptr);

    bool OnInitDialog() override;

    // The account the page shows at start.
    static constexpr const char* kDefaultAccount = "tolen0812";

private:
    void SetDefaultAccount();
};
