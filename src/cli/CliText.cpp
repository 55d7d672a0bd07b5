/*
 * Holds the program's command-line messages in English and Chinese and hands them out in the
 * language currently set. A CliTextId is the index of a row in one constant table, so the order of
 * the rows and of the ids must stay the same. SetCliLanguage changes a process-wide choice that
 * later lookups read, while one overload of CliText takes the language from its caller instead.
 * CliFormat fetches a row and uses it as a printf format, which makes the conversions in a row
 * part of its contract with the callers.
 */
#include "CliText.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

// One message in both languages. A new id needs its row at the same position in the table: a row
// put elsewhere shifts the texts of the ids after it without a compile error. Surplus rows do not
// compile, but missing ones do, and leave null pointers at the end of the table that CliText would
// hand out.
struct Entry {
    // Rows that end in "\n" are complete lines. Rows without it are pieces that go into another
    // message or that the caller finishes, such as "'%s' is not an album number", which
    // ParseAlbumList puts into "bad album list '%s': %s". A percent sign in a row meant for
    // formatting is written "%%", as in the progress text, where 40 shows as "(40%)".
    const char* english;
    // Must have the same conversions in the same order as the English text, because callers pass
    // one list of arguments whatever the language is. A translation that would read better with
    // two values swapped has to be worded around that: putting a "%s" where the English has "%d"
    // makes vsnprintf take an int for a pointer.
    const char* chinese;
};

// In the order of CliTextId.
const Entry kTexts[CLI_TEXT_COUNT] = {
    {"Usage: veyka-album [OPTIONS] ACCOUNT...\n"
     "Download the photo albums of Veyka accounts, one account after another.\n"
     "\n"
     "  -i, --input FILE             read more accounts from FILE (\"-\": standard input),\n"
     "                               one a line (blank lines and lines beginning with #\n"
     "                               are skipped)\n"
     "  -l, --list                   print the catalogue and exit: one line per album,\n"
     "                               \"<number>\\t<count>\\t<name>\"\n"
     "  -a, --albums LIST            albums to take by catalogue number, e.g. 1,3,5-7\n"
     "                               (default: all)\n"
     "  -e, --export [FILE]          write the full-size addresses to FILE (\"-\": standard\n"
     "                               output) instead of downloading (without FILE, or when\n"
     "                               the word after -e is the only ACCOUNT: the program's\n"
     "                               export file)\n"
     "  -o, --out DIR                save directory for this run, made when missing\n"
     "                               (default: setting \"savepath\")\n"
     "  -m, --mode cached|steady|direct   download mode for this run (default: \"downstyle\")\n"
     "  -t, --timeout SECONDS        a transfer ends after SECONDS without data, or once\n"
     "                               it has averaged less than 1 KB/s over a span of\n"
     "                               6 x SECONDS (default: \"downtimeout\"; 0 or less: the\n"
     "                               default of 5); cached mode uses 60 seconds instead\n"
     "  -s, --sleep SECONDS          pause before every picture (default: \"downsleep\")\n"
     "  -j, --jobs N                 pictures fetched at once, 1 to 16 (default: \"downjobs\",\n"
     "                               else 1); several jobs load the site more, and a pause\n"
     "                               set with --sleep means one at a time\n"
     "      --numbering on|off       (default: \"needno\")\n"
     "      --skip-downloaded on|off (default: \"dupfilter\")\n"
     "      --site HOST[:PORT]       album site host for this run (default: configured host)\n"
     "      --limit-rate RATE        receive at most RATE bytes a second over the whole run,\n"
     "                               e.g. 500k or 2M (k = 1024 bytes)\n"
     "      --retries N              ask a picture, page or catalogue lost to a connection\n"
     "                               error (also in mid-answer), a 5xx or a 429 at most N\n"
     "                               times more, 0 to 10 (default: 2)\n"
     "      --config FILE            read the settings from FILE instead of the program's\n"
     "                               settings file (the options above still win)\n"
     "      --no-config              read no settings file: the defaults apply\n"
     "      --json                   with --list, one JSON object per album; with a download\n"
     "                               or an export, one JSON object per account in place of\n"
     "                               its done: line\n"
     "  -q, --quiet                  only errors and the final line\n"
     "  -v, --verbose                one line per picture on standard error: saved, skipped,\n"
     "                               failed or its small picture saved instead, and why\n"
     "  -h, --help                   show this help\n"
     "  -V, --version                show the version and the settings file\n"
     "  --                           every word after it is an ACCOUNT\n"
     "\n"
     "Each account ends with the line\n"
     "  done: <A> albums, <S> saved, <K> skipped, <F> failed -> <folder>\n"
     "where F also counts the pictures of album pages the site did not give; S counts\n"
     "the small pictures saved in place of full-size ones, which are named on standard\n"
     "error. Standard output carries only these lines, the --list lines and an export\n"
     "to \"-\". On a terminal, standard error shows one progress line, redrawn; every\n"
     "message there starts with \"veyka-album:\".\n"
     "Ctrl-C, SIGTERM or SIGHUP stops: the transfers under way are dropped, the summary\n"
     "is printed; a second one quits at once.\n"
     "\n"
     "Exit status (of several accounts, the worst):\n"
     "  0    every picture saved or skipped\n"
     "  1    some pictures failed or were missing (an album page could not be read),\n"
     "       or the export file or the download history could not be written\n"
     "  2    usage error\n"
     "  3    nothing to do (the account has no albums)\n"
     "  4    the album site could not be reached, or its answer is not an album catalogue\n"
     "  5    the save folder is missing and cannot be made, or is not writable\n"
     "  130  stopped by Ctrl-C, SIGTERM or SIGHUP\n"
     "  141  stopped because the reader of standard output went away\n",
     "用法：veyka-album [选项] 账号...\n"
     "下载Veyka账号的相册，一个账号接一个账号。\n"
     "\n"
     "  -i, --input 文件             从文件（\"-\"：标准输入）读取更多账号，每行一个\n"
     "                               （跳过空行和以 # 开头的行）\n"
     "  -l, --list                   列出相册目录后退出：每个相册一行，\n"
     "                               \"<编号>\\t<张数>\\t<名称>\"\n"
     "  -a, --albums 列表            按目录编号选择相册，例如 1,3,5-7（默认：全部）\n"
     "  -e, --export [文件]          把大图地址写入文件（\"-\"：标准输出）而不下载（不给\n"
     "                               文件，或 -e 后面的词是唯一的账号时：写入程序的导出文件）\n"
     "  -o, --out 目录               本次的保存目录，不存在时自动创建\n"
     "                               （默认：设置项 \"savepath\"）\n"
     "  -m, --mode cached|steady|direct   本次的下载模式（默认：\"downstyle\"）\n"
     "  -t, --timeout 秒数           连续若干秒没有数据，或在 6 倍秒数的时间内平均不足\n"
     "                               1 KB/s 时结束传输（默认：\"downtimeout\"；0 或更小：\n"
     "                               默认的 5 秒）；缓存模式改用 60 秒\n"
     "  -s, --sleep 秒数             每张图片之前暂停（默认：\"downsleep\"）\n"
     "  -j, --jobs 数量              同时下载的图片数，1 到 16（默认：\"downjobs\"，否则 1）；\n"
     "                               多张同时下载会加重网站负担，用 --sleep 设置了暂停时\n"
     "                               逐张下载\n"
     "      --numbering on|off       （默认：\"needno\"）\n"
     "      --skip-downloaded on|off （默认：\"dupfilter\"）\n"
     "      --site 主机[:端口]       本次使用的相册网站主机（默认：配置的主机）\n"
     "      --limit-rate 速率        整个下载每秒最多接收的字节数，例如 500k 或 2M\n"
     "                               （k = 1024 字节）\n"
     "      --retries 次数           因连接错误（包括应答中途断开）、5xx 或 429 而失败的\n"
     "                               图片、相册页或相册目录最多再请求几次，0 到 10（默认：2）\n"
     "      --config 文件            从该文件读取设置，而不是程序的设置文件（以上选项仍优先）\n"
     "      --no-config              不读取任何设置文件，使用默认设置\n"
     "      --json                   与 --list 一起：每个相册一个 JSON 对象；下载或导出时：\n"
     "                               每个账号一个 JSON 对象，代替 done: 行\n"
     "  -q, --quiet                  只显示错误和最后一行\n"
     "  -v, --verbose                在标准错误上为每张图片显示一行：已保存、已跳过、失败\n"
     "                               或改存小图片，以及原因\n"
     "  -h, --help                   显示本帮助\n"
     "  -V, --version                显示版本和设置文件\n"
     "  --                           其后的每个词都是账号\n"
     "\n"
     "每个账号以这一行结束（供脚本读取，格式固定）\n"
     "  done: <A> albums, <S> saved, <K> skipped, <F> failed -> <folder>\n"
     "其中 F 也包括网站未给出的相册页上的图片；S 也包括代替大图保存的小图片，这些图片会在\n"
     "标准错误上列出。标准输出只有这些行、--list 的行和导出到 \"-\" 的地址。在终端上，标准\n"
     "错误显示一行不断刷新的进度；那里的每条消息都以 \"veyka-album:\" 开头。\n"
     "Ctrl-C、SIGTERM 或 SIGHUP 停止下载：丢弃进行中的传输，打印汇总；再按一次立即退出。\n"
     "\n"
     "退出状态（多个账号时取最坏的）：\n"
     "  0    每张图片都已保存或跳过\n"
     "  1    部分图片失败或缺失（有相册页无法读取），或无法写入导出文件或下载历史\n"
     "  2    用法错误\n"
     "  3    无事可做（该账号没有相册）\n"
     "  4    无法连接相册网站，或其应答不是相册目录\n"
     "  5    保存目录不存在且无法创建，或不可写\n"
     "  130  被 Ctrl-C、SIGTERM 或 SIGHUP 停止\n"
     "  141  标准输出的读取方已关闭，下载停止\n"},
    {"veyka-album: %s (see 'veyka-album --help')\n",
     "veyka-album: %s（请参阅 'veyka-album --help'）\n"},
    {"veyka-album: stopping (Ctrl-C again to quit at once)\n",
     "veyka-album: 正在停止（再按 Ctrl-C 立即退出）\n"},
    {"veyka-album: the history %s was damaged (%s): moved to %s, a new one is made\n",
     "veyka-album: 下载历史 %s 已损坏（%s）：已移到 %s，并新建了下载历史\n"},
    {"veyka-album: history not saved: %s: %s\n", "veyka-album: 下载历史未能保存：%s：%s\n"},
    {"veyka-album: the save folder '%s' is missing or not writable (choose another with -o "
     "DIR)\n",
     "veyka-album: 图片保存目录 '%s' 不存在或不可写（请用 -o 目录 另选一个）\n"},
    {"veyka-album: the album site %s could not be reached: %s\n",
     "veyka-album: 无法连接相册网站 %s：%s\n"},
    {"veyka-album: the site's answer is not an album catalogue: %s\n",
     "veyka-album: 网站的应答不是相册目录：%s\n"},
    {"veyka-album: %s: no album information could be fetched; check that the account is "
     "right or see the help page for how to use the program\n",
     "veyka-album: %s: "
     "如果未能获取到相册信息，请检查输入的账号是否有误，或者通过查看帮助网页获取正确的使用方法\n"},
    {"veyka-album: cannot write %s: %s\n", "veyka-album: 无法写入 %s：%s\n"},
    {"no ACCOUNT in %s", "%s 中没有账号"},
    {"veyka-album: failed: %s (%s): %s\n", "veyka-album: 失败：%s（%s）：%s\n"},
    {"veyka-album: not exported (not a plain http or https address): %s\n",
     "veyka-album: 未导出（不是普通的 http 或 https 地址）：%s\n"},
    {"veyka-album: unreadable: album %s, page %d (%d pictures missing)\n",
     "veyka-album: 无法读取：相册 %s，第 %d 页（缺少 %d 张图片）\n"},
    {"veyka-album: album %s: page %d only repeats earlier pages; its list ends there\n",
     "veyka-album: 相册 %s：第 %d 页只重复了前面的页，图片列表到此为止\n"},
    {"%d/%d pictures (%d%%)", "图片 %d/%d（%d%%）"},
    {"The save folder does not exist; set it again under \"Options\"",
     "图片保存目录不存在，请在“选项设置”中重新设置"},
    {"Tick the albums to download first, then start the download!",
     "请先勾选要下载的相册，然后再进行下载!"},
    {"--export= needs a FILE", "--export= 需要一个文件"},
    {"unknown mode '%s' (use cached, steady or direct)",
     "未知的模式 '%s'（请用 cached、steady 或 direct）"},
    {"--%s needs a whole number of seconds, not '%s'", "--%s 需要整数秒数，而不是 '%s'"},
    {"--jobs takes a whole number from 1 to %d, not '%s'",
     "--jobs 需要 1 到 %d 的整数，而不是 '%s'"},
    {"--%s takes on or off, not '%s'", "--%s 只接受 on 或 off，而不是 '%s'"},
    {"--site takes HOST[:PORT], not '%s'", "--site 需要 主机[:端口]，而不是 '%s'"},
    {"option needs a value: %s", "选项需要一个值：%s"},
    {"unknown option: %s", "未知的选项：%s"},
    {"missing ACCOUNT", "缺少账号"},
    {"cannot read %s: %s", "无法读取 %s：%s"},
    {"bad album list '%s': %s", "相册列表 '%s' 有误：%s"},
    {"'%s' is not an album number", "'%s' 不是相册编号"},
    {"'%s' is not a range such as 5-7", "'%s' 不是 5-7 这样的范围"},
    {"album %d does not exist (the account has %d)", "相册 %d 不存在（该账号共有 %d 个）"},
    {"ACCOUNT is empty", "账号为空"},
    {"ACCOUNT holds a control character", "账号含有控制字符"},
    {"ACCOUNT '%s' is a path, not an account name", "账号 '%s' 是路径，不是账号名"},
    {"%s has %d albums", "%s 共有 %d 个相册"},
    {"the download history is in use by another program; waiting to write to it...",
     "下载历史正被其他程序占用，正在等待写入……"},
    {"veyka-album: the settings file %s is ignored (%s); the defaults apply\n",
     "veyka-album: 已忽略设置文件 %s（%s），使用默认设置\n"},
    {"%s left", "剩余 %s"},
    {"album %d/%d %s", "相册 %d/%d %s"},
    {"veyka-album: saved: [%s] %s -> %s\n", "veyka-album: 已保存：[%s] %s -> %s\n"},
    {"veyka-album: skipped (downloaded before): [%s] %s\n",
     "veyka-album: 已跳过（之前下载过）：[%s] %s\n"},
    {"veyka-album: small picture saved instead: [%s] %s (the full-size picture: %s) -> %s\n",
     "veyka-album: 已改存小图片：[%s] %s（大图：%s）-> %s\n"},
    {"veyka-album: %d small pictures were saved in place of full-size ones that failed\n",
     "veyka-album: 有 %d 张大图下载失败，已改存小图片\n"},
    {"veyka-album: album %d/%d: %s (%d pictures)\n", "veyka-album: 相册 %d/%d：%s（%d 张）\n"},
    {"--limit-rate takes bytes a second such as 500k or 2M, not '%s'",
     "--limit-rate 需要每秒字节数，例如 500k 或 2M，而不是 '%s'"},
    {"--retries takes a whole number from 0 to %d, not '%s'",
     "--retries 需要 0 到 %d 的整数，而不是 '%s'"},
    {"--config and --no-config exclude each other", "--config 和 --no-config 不能同时使用"},
    {"--json and an export to standard output (-e -) cannot share standard output",
     "--json 与导出到标准输出（-e -）不能同时使用标准输出"},
    {"cannot read the settings file %s: %s", "无法读取设置文件 %s：%s"},
    {"settings file: %s\n", "设置文件：%s\n"},
    {"settings file: none (--no-config)\n", "设置文件：无（--no-config）\n"},
    {"veyka-album: done: %d albums, %d addresses -> standard output\n",
     "veyka-album: 完成：%d 个相册，%d 个地址 -> 标准输出\n"},
};

// Atomic, so one thread may set the language while others fetch texts. It starts as a constant, so
// a text asked for before SetCliLanguage has run comes out in English.
std::atomic<UiLanguage> g_language{UiLanguage::English};

}  // namespace

// Affects later lookups only: a pointer from CliText or a string from CliFormat that a caller
// already holds keeps its old language. Messages made before this call, for example about a bad
// option, appear in whatever language was set until then.
void SetCliLanguage(UiLanguage language) { g_language = language; }

// A snapshot: another thread may change the language right after it is read. Code that needs
// several texts in one language can read it once and pass it to the two-argument CliText.
UiLanguage CliLanguage() { return g_language; }

// The pointer leads to a string literal, so it stays valid for the whole run and must not be
// freed. The text comes back as it stands in the table, with its conversions unfilled and "%%"
// still doubled.
const char* CliText(CliTextId id, UiLanguage language) {
    // An id outside the table, possible through a cast from an int, gives an empty string rather
    // than a null pointer, so the result can still be printed or used as a format.
    if (id < 0 || id >= CLI_TEXT_COUNT) return "";
    // Only Chinese is asked for by name; whatever other value `language` has falls back to
    // English. A third language would need a field in Entry and a branch here.
    return language == UiLanguage::Chinese ? kTexts[id].chinese : kTexts[id].english;
}

// Reads the shared language exactly once per call, so the text is entirely in one language even if
// another thread switches it meanwhile.
const char* CliText(CliTextId id) { return CliText(id, g_language); }

// Formats in two passes: the first measures, the second writes into a string of that size, so long
// paths and addresses are not cut off. The arguments go through an ellipsis, where no conversion
// to the expected type takes place: "%s" needs a const char*, so a std::string must be passed as
// c_str(), and "%d" needs an int. Arguments beyond those the format names are ignored, but too few
// are undefined behaviour.
std::string CliFormat(CliTextId id, ...) {
    va_list args;
    va_start(args, id);
    va_list again;
    // The first vsnprintf uses up `args`, and reading it again would be undefined. The copy has to
    // be made before that pass, while it still points at the first argument.
    va_copy(again, args);
    // Fetched once for both passes. If each pass looked the text up, a change of language between
    // them could write a longer text than was measured and cut it short.
    const char* format = CliText(id);
    // With no buffer and size 0, vsnprintf writes nothing and returns the length the text would
    // have, without its terminator. The length is in bytes, not characters: with "5s", "%s left"
    // takes 7 bytes, while the Chinese text takes 9 in UTF-8, because its two characters have
    // three bytes each.
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // One byte more than the text, because vsnprintf also writes a terminator and would otherwise
    // drop the last character. "unknown option: %s" with "-x" measures 18, so the buffer gets 19
    // bytes.
    std::string text(size > 0 ? static_cast<size_t>(size) + 1 : 1, '\0');
    // Skipped when the first pass failed with a negative size or the text is empty; the result is
    // then an empty string, and the caller is not told which of the two it was.
    if (size > 0) std::vsnprintf(text.data(), text.size(), format, again);
    // Each va_list needs its own va_end, the copy too, also when the second pass was skipped.
    va_end(again);
    // Takes the terminator off again, 19 bytes back to 18 in the example above. Left in, it would
    // count in size() and end up as a zero byte inside any text this string is joined to, such as
    // the "FILE:LINE: " messages of ReadAccountFile.
    text.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return text;
}
