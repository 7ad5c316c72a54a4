#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// Every line the program writes on the standard error stream, in Russian and
// in English. The window's own texts are the design's; --help's usage is
// Qt's, in English.
namespace runtime::start {

enum class Language { english, russian };

// {1} to {9} in a template stand for values that line_in fills in; the
// compiler checks that both templates name the same ones.
struct Line {
  consteval Line(std::string_view russian_text, std::string_view english_text)
      : russian(russian_text), english(english_text) {
    if (named(russian) != named(english)) throw "the templates name other values";
  }

  // As bits, {1} bit 1; at() fails the compile at a brace that ends the text.
  static consteval unsigned named(std::string_view text) {
    unsigned bits = 0;
    for (std::size_t at = 0; (at = text.find('{', at)) != text.npos; at += 3) {
      if (text.at(at + 2) != '}' || text[at + 1] < '1' || text[at + 1] > '9') throw "a stray brace";
      bits |= 1U << (text[at + 1] - '0');
    }
    return bits;
  }

  std::string_view russian;
  std::string_view english;
};

std::string line_in(Language language, const Line& line,
                    std::initializer_list<std::string_view> values = {});

// Writes "PROGRAM: LINE", each control character in the line as an escape
// ("\n", "\t", "\r", "\\", else "\xHH"), so that a value it quotes, such as
// DISPLAY, cannot split it; UTF-8's bytes are left as they are.
void write_program_line(std::string_view program_name, std::string_view line);

namespace lines {

// Before Qt starts.
inline constexpr Line no_display{"нет дисплея: не заданы ни DISPLAY, ни WAYLAND_DISPLAY",
                                 "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"};
inline constexpr Line names_no_platform{
    "QT_QPA_PLATFORM или -platform «{1}» не называет платформы Qt",
    "QT_QPA_PLATFORM or -platform \"{1}\" names no Qt platform"};
inline constexpr Line stack_too_small{
    "мало стека (ulimit -s): нужно не меньше {1} КиБ",
    "too small a stack, ulimit -s: the program needs at least {1} KiB"};
inline constexpr Line too_few_files{
    "мало открытых файлов (ulimit -n): нужно не меньше {1}",
    "too few open files, ulimit -n: the program needs at least {1}"};
inline constexpr Line too_little_address_space{
    "мало адресного пространства (ulimit -v): нужно не меньше {1} КиБ",
    "too little address space, ulimit -v: the program needs at least {1} KiB"};
inline constexpr Line too_little_data{
    "мало памяти для данных (ulimit -d): нужно не меньше {1} КиБ",
    "too little data memory, ulimit -d: the program needs at least {1} KiB"};
inline constexpr Line too_few_processes{
    "мало процессов пользователя (ulimit -u): нужно не меньше {1}",
    "too few processes for the user, ulimit -u: the program needs at least {1}"};

// The displays Qt gave up on as it connected, joined by "; ".
inline constexpr Line x_unreachable{"не удаётся подключиться к X-дисплею {1}",
                                    "cannot connect to X display {1}"};
inline constexpr Line wayland_unreachable{"не удаётся подключиться к Wayland-дисплею {1}",
                                          "cannot connect to Wayland display {1}"};
inline constexpr Line platform_unusable{"платформа Qt «{1}» не может показать окно",
                                        "Qt's platform \"{1}\" cannot show a window here"};
inline constexpr Line display_unreachable{"не удаётся подключиться к дисплею",
                                          "cannot connect to the display"};

// A start that stalled, by the party it waits on.
inline constexpr Line fonts_silent{
    "шрифты не загружаются: не отвечает файл настройки шрифтов или файл шрифта",
    "the fonts do not load: a font configuration or font file does not answer"};
inline constexpr Line x_silent{"X-дисплей {1} не отвечает", "X display {1} does not answer"};
inline constexpr Line wayland_silent{"Wayland-дисплей {1} не отвечает",
                                     "Wayland display {1} does not answer"};
inline constexpr Line display_silent{"дисплей не отвечает", "the display does not answer"};
inline constexpr Line bus_silent{"сеансовая шина D-Bus не отвечает",
                                 "the session bus does not answer"};
inline constexpr Line socket_silent{"сокет {1} не отвечает", "the socket {1} does not answer"};
inline constexpr Line window_not_shown{"окно не появилось на экране",
                                       "the window did not appear on the screen"};
inline constexpr Line start_gets_nowhere{
    "запуск не продвигается и не ждёт ни дисплея, ни шины, ни файла",
    "the start gets nowhere, waiting on no display, bus or file"};

// The window opens without the session bus, or the screen readers' bus.
inline constexpr Line bus_left_out{
    "сеансовая шина D-Bus не отвечает, окно открывается без неё",
    "the session bus does not answer: the window opens without it, unseen by screen readers"};
inline constexpr Line screen_readers_bus_left_out{
    "шина экранного диктора не отвечает, окно открывается без неё",
    "the screen readers' bus does not answer: the window opens without it, unseen by screen "
    "readers"};

// Nobody could see or read the window; a scale's {1} is at_screen_scale or
// with_settings.
inline constexpr Line draws_in_memory_only{"платформа Qt «{1}» рисует окно только в памяти",
                                           "Qt's platform \"{1}\" draws the window in memory only"};
inline constexpr Line shows_vulkan_only{"платформа Qt «{1}» показывает только поверхности Vulkan",
                                        "Qt's platform \"{1}\" shows Vulkan surfaces only"};
inline constexpr Line draws_no_text{"платформа Qt «{1}» не рисует текст",
                                    "Qt's platform \"{1}\" draws no text"};
inline constexpr Line no_font{"не найдено шрифта, которым можно написать текст окна",
                              "no font found that can draw the window's text"};
inline constexpr Line at_screen_scale{"при масштабе экрана {1}", "at the screen's scale of {1}"};
inline constexpr Line with_settings{"при {1}", "with {1}"};
inline constexpr Line scale_unshowable{
    "{1} масштаб окна {2}, и его нельзя показать",
    "{1} the window's scale is {2}, at which it cannot be shown"};
inline constexpr Line window_too_large{
    "{1} окно в {2} пикселей больше наибольшего возможного, {3} пикселей по стороне",
    "{1} the window, {2} pixels, is larger than a window can be, {3} pixels a side"};
inline constexpr Line text_unreadable{
    "{1} текст окна мельче читаемых {2} пикселей",
    "{1} the window's text is smaller than the readable {2} pixels"};
inline constexpr Line drawn_at_another_scale{
    "{1} Qt рисует содержимое окна в масштабе {2}, а не в масштабе окна {3}",
    "{1} Qt draws the window's contents at a scale of {2}, not at the window's scale of {3}"};
inline constexpr Line depth_unpaintable{
    "на экране с глубиной цвета {1} бит окно нельзя нарисовать",
    "the window cannot be painted on a screen of colour depth {1}"};

// The run ended after the start.
inline constexpr Line x_lost{"связь с X-дисплеем {1} прервана",
                             "the connection to X display {1} broke"};
inline constexpr Line wayland_lost{"связь с Wayland-дисплеем {1} прервана",
                                   "the connection to Wayland display {1} broke"};
inline constexpr Line shut_down_hung{"завершение зависло, программа закрыта принудительно",
                                     "shutting down hung; the program was ended"};

// What nothing caught, and an answer that could not be written; {1} is the
// C library's own text.
inline constexpr Line out_of_memory{"не хватает памяти", "out of memory"};
inline constexpr Line no_thread{"система не даёт запустить поток: {1}",
                                "the system does not let a thread start: {1}"};
inline constexpr Line unexpected_error{"непредвиденная ошибка", "unexpected error"};
inline constexpr Line unexpected_error_saying{"непредвиденная ошибка: {1}",
                                              "unexpected error: {1}"};
inline constexpr Line output_unwritable{"не удаётся записать в стандартный вывод: {1}",
                                        "cannot write to the standard output: {1}"};

}  // namespace lines
}  // namespace runtime::start
