/*
 * Holds the translated texts and picks from them by language, tray state and kind of notice. A
 * caller first fetches the set for a language and then passes it to the tooltip, title and body
 * functions, which keep no state of their own. The table is filled by position: rows follow the
 * Language values and the strings within a row follow the field order of DesktopTexts, so
 * reordering either side silently swaps texts.
 */
#include "app/desktop_texts.h"

#include <array>
#include <string_view>

namespace {

// One entry per language, in the order of the Language values.
constexpr std::array<DesktopTexts, kLanguageCount> kTexts = {{
    // Arabic
    {"فتح النافذة", "بدء الكل", "إيقاف الكل", "خروج", "Ostrivo – جاهز",
     "Ostrivo – النسخ الاحتياطي قيد التشغيل", "Ostrivo – فشل نسخ احتياطي", "فشل النسخ الاحتياطي «{name}»",
     "النسخ الاحتياطي «{name}» غير مكتمل", "فشل التحقق من «{name}»", "النسخ الاحتياطي «{name}» يعمل مجددًا",
     "نجح آخر نسخ احتياطي."},
    // German
    {"Fenster öffnen", "Alle starten", "Alle stoppen", "Beenden", "Ostrivo – bereit", "Ostrivo – Backup läuft",
     "Ostrivo – ein Backup ist fehlgeschlagen", "Backup „{name}“ fehlgeschlagen", "Backup „{name}“ unvollständig",
     "Prüfung von „{name}“ fehlgeschlagen", "Backup „{name}“ läuft wieder", "Das letzte Backup war erfolgreich."},
    // English
    {"Open window", "Start all", "Stop all", "Quit", "Ostrivo – idle", "Ostrivo – backup running",
     "Ostrivo – a backup failed", "Backup “{name}” failed", "Backup “{name}” incomplete",
     "Verification of “{name}” failed", "Backup “{name}” works again", "The last backup succeeded."},
    // French
    {"Ouvrir la fenêtre", "Tout démarrer", "Tout arrêter", "Quitter", "Ostrivo – prêt",
     "Ostrivo – sauvegarde en cours", "Ostrivo – une sauvegarde a échoué", "La sauvegarde « {name} » a échoué",
     "La sauvegarde « {name} » est incomplète", "La vérification de « {name} » a échoué",
     "La sauvegarde « {name} » fonctionne de nouveau", "La dernière sauvegarde a réussi."},
    // Italian
    {"Apri la finestra", "Avvia tutti", "Ferma tutti", "Esci", "Ostrivo – pronto", "Ostrivo – backup in corso",
     "Ostrivo – un backup non è riuscito", "Backup «{name}» non riuscito", "Backup «{name}» incompleto",
     "Verifica di «{name}» non riuscita", "Il backup «{name}» funziona di nuovo", "L'ultimo backup è riuscito."},
    // Russian
    {"Открыть окно", "Запустить все", "Остановить все", "Выход", "Ostrivo — готово",
     "Ostrivo — идёт резервное копирование", "Ostrivo — резервное копирование не удалось",
     "Резервное копирование «{name}» не удалось", "Резервное копирование «{name}» неполное",
     "Проверка «{name}» не пройдена", "Резервное копирование «{name}» снова работает",
     "Последнее копирование прошло успешно."},
    // Spanish
    {"Abrir la ventana", "Iniciar todos", "Detener todos", "Salir", "Ostrivo – inactivo",
     "Ostrivo – copia de seguridad en curso", "Ostrivo – falló una copia de seguridad",
     "Falló la copia de seguridad «{name}»", "Copia de seguridad «{name}» incompleta",
     "Falló la verificación de «{name}»", "La copia de seguridad «{name}» vuelve a funcionar",
     "La última copia de seguridad se realizó correctamente."},
    // Turkish
    {"Pencereyi aç", "Tümünü başlat", "Tümünü durdur", "Çıkış", "Ostrivo – hazır", "Ostrivo – yedekleme sürüyor",
     "Ostrivo – bir yedekleme başarısız oldu", "“{name}” yedeklemesi başarısız", "“{name}” yedeklemesi eksik",
     "“{name}” doğrulaması başarısız", "“{name}” yedeklemesi yeniden çalışıyor", "Son yedekleme başarılı oldu."},
}};

// Works on a copy of the pattern. "Backup “{name}” failed" with the name Photos gives "Backup
// “Photos” failed". The mark may stand anywhere, as the word order differs between languages. Only
// the first mark is replaced and the inserted name is not searched again, so a profile that is
// itself called "{name}" keeps that text.
std::string with_name(std::string_view pattern, std::string_view name) {
    std::string out(pattern);
    // 6 is the length of "{name}" and has to change together with it. A pattern without the mark
    // comes back unchanged.
    if (const auto at = out.find("{name}"); at != std::string::npos) out.replace(at, 6, name);
    return out;
}

}  // namespace

// The result is a small struct of pointers to string literals, so a copy stays valid for the whole
// run of the program.
DesktopTexts desktop_texts(Language language) {
    const int i = static_cast<int>(language);
    // The range is tested on the signed value, before the cast to std::size_t would turn a
    // negative one into a huge index.
    return kTexts[static_cast<std::size_t>(i >= 0 && i < kLanguageCount ? i : static_cast<int>(Language::German))];
}

std::string tray_tooltip(const DesktopTexts& texts, TrayState state) {
    // Without a default label a compiler can warn when a new TrayState has no case. Idle leaves
    // the switch and shares the final return with any value that is no enumerator.
    switch (state) {
        case TrayState::running: return texts.tooltip_running;
        case TrayState::failed: return texts.tooltip_failed;
        case TrayState::idle: break;
    }
    return texts.tooltip_idle;
}

std::string notice_title(const DesktopTexts& texts, const Notice& notice) {
    switch (notice.kind) {
        case NoticeKind::failed: return with_name(texts.failed_title, notice.profile_name);
        case NoticeKind::skipped_files: return with_name(texts.skipped_title, notice.profile_name);
        case NoticeKind::verification_failed: return with_name(texts.verification_title, notice.profile_name);
        // As in tray_tooltip(), this case falls out to the return below, which also serves values
        // outside the enum.
        case NoticeKind::recovered: break;
    }
    return with_name(texts.recovered_title, notice.profile_name);
}

std::string notice_body(const DesktopTexts& texts, const Notice& notice) {
    // Only the recovered notice has a translated body; the other kinds show first_error exactly as
    // the notice carries it, whatever the language.
    return notice.kind == NoticeKind::recovered ? std::string(texts.recovered_body) : notice.first_error;
}
