#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "controls/ResizeLayout.h"

class AppSettings;
class HostsStore;
class WebView;
class LinkLabel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
struct RunContext;

// The tab "选项设置": shows the options of the settings record in two groups and stores
// them on "保存配置", chooses the save folder with the folder picker, opens and clears the
// download history, and shows the publisher's recommend page on its right-hand side.
class OptionsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 28224;
    static constexpr int kBrowserId = 28225;
    static constexpr int kViewStyleId = 1000;
    static constexpr int kDownSleepId = 1001;
    static constexpr int kNeedNoId = 1002;
    static constexpr int kDupFilterId = 1003;
    static constexpr int kBrowseId = 1004;
    static constexpr int kDownStyleId = 1005;
    static constexpr int kDownTimeoutId = 1006;
    static constexpr int kViewHistoryId = 1009;
    static constexpr int kClearHistoryId = 1010;
    static constexpr int kSaveId = 1018;
    static constexpr int kSavePathId = 1040;
    static constexpr int kDownJobsId = 1041;

    // Builds the page from its template and runs its set-up: `settings` as loaded are
    // shown and the recommend page of the context's hosts starts loading.
    OptionsPage(RunContext& context, AppSettings& settings, QWidget* parent = nullptr);

    // The address of the publisher's recommend page.
    static QString RecommendUrl(const HostsStore& hosts);
    // The name of the option "dupfilter" as its check box says it, for every other text
    // that tells the user to tick it.
    static QString SkipDownloadedName();

    // The handlers, public so that the main window's tests can drive them.
    void OnSave();
    void OnBrowse();
    void OnViewHistory();
    void OnClearHistory();

    WebView* Browser() const { return m_browser; }
    QComboBox* ViewStyleBox() const { return m_viewStyle; }
    QComboBox* DownStyleBox() const { return m_downStyle; }
    QLineEdit* DownSleepEdit() const { return m_downSleepEdit; }
    QLineEdit* DownTimeoutEdit() const { return m_downTimeoutEdit; }
    QSpinBox* DownJobsBox() const { return m_downJobsBox; }
    QLineEdit* SavePathEdit() const { return m_savePathEdit; }
    QCheckBox* NeedNoBox() const { return m_needNoBox; }
    QCheckBox* DupFilterBox() const { return m_dupFilterBox; }
    LinkLabel* ViewHistoryLink() const { return m_viewHistory; }
    LinkLabel* ClearHistoryLink() const { return m_clearHistory; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildTemplate();
    void OnInitDialog();
    void OnDownStyleChanged();
    // A delay before every picture means one at a time, whatever "同时下载" says.
    void OnDownSleepChanged();
    // The dialog data exchange: to the controls, or back into the members; false when an
    // integer edit holds no integer, after the message and with the focus on that edit.
    bool UpdateData(bool fromControls);
    bool TakeInteger(QLineEdit* edit, int32_t& value);
    void CloseUpRows();
    // Where the template's lowest control ends ("保存配置" and a margin), in dialog units.
    static constexpr int kContentBottom = 245;

    RunContext& m_context;
    AppSettings& m_settings;
    ResizeLayout m_layout;
    WebView* m_browser = nullptr;
    std::string savepath;
    QComboBox* m_viewStyle = nullptr;
    QComboBox* m_downStyle = nullptr;
    int32_t downsleep = 0;
    int32_t needno = 1;
    int32_t dupfilter = 0;
    LinkLabel* m_viewHistory = nullptr;
    LinkLabel* m_clearHistory = nullptr;
    QLineEdit* m_downTimeoutEdit = nullptr;
    int32_t downtimeout = 5;
    int32_t downjobs = 1;
    QSpinBox* m_downJobsBox = nullptr;

    QLineEdit* m_savePathEdit = nullptr;
    QLineEdit* m_downSleepEdit = nullptr;
    QCheckBox* m_needNoBox = nullptr;
    QCheckBox* m_dupFilterBox = nullptr;
};
