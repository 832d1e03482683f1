/*
 * Supplies the window's texts in eight languages from constant tables indexed by language.
 * ui_text() fetches a single entry and answers an impossible language or key with an empty view,
 * while ui_texts() fills one struct with the whole set for a language and falls back to German.
 * The two text tables and the list of language names share one language order and are tied
 * together by position alone, so a new language needs its entry at the same place in each of them.
 * Nothing here writes to the tables, so lookups depend on no earlier call.
 */
#include "app/ui_texts.h"

#include <array>

namespace {

using Column = std::array<const char*, kTextKeyCount>;

// The Spanish table shows the feature list in English too.
constexpr const char* kEnglishFeaturesText =
    "Features:\n"
    "• Multiple Profiles\n"
    "• Scheduled Backups\n"
    "• Autostart Option\n"
    "• .gitignore Support\n"
    "• Alternative Path";

// One column per language, in the order of the Language values; rows in TextKey order.
constexpr std::array<Column, kLanguageCount> kTable = {{
    // Arabic
    {{
        "اسم الملف الشخصي:",
        "Eledat",
        "Masar al-masdar:",
        "Masar al-wihja:",
        "Masar al-wihja al-badil:",
        "Istithna'at:",
        "Istikhdam .gitignore:",
        "Tajahul al-milaffat min .gitignore",
        "Naw3 al-nuskha:",
        "Kamil",
        "Tazayudi",
        "Al-fatrah (0 = yadawi):",
        "Daqa'iq",
        "Sa'at",
        "Tahakkum al-nuskha al-ihtiyatiya",
        "⏹ Iqaaf",
        "▶ Bad'",
        "🟢 Ya3mal...",
        "🔴 Mutawaqqif",
        "Akhir nuskha:",
        "Abadan",
        "Sijillat",
        "Hifz AL-KULL",
        "Hazf hadha al-tab",
        "I3dadat",
        "Al-lugha:",
        "Bad' al-tashghil:",
        "Tashghil ma3a Windows",
        "Hawla Ostrivo",
        "Dalil",
        // features_text
        "Al-mumayyizat:\n"
        "• Milaffat muta3addida\n"
        "• Nuskha tazayudiya\n"
        "• Jadwalat al-nuskha\n"
        "• Bad' al-tashghil al-tiliqa'iy\n"
        "• Da3m .gitignore\n"
        "• Masar badil",
        // quick_guide_text
        "Dalil Sari3:\n"
        "\n"
        "1. Milaffat al-nuskha:\n"
        "Insha' tabaqat jadida 3abr '+' li-nusakh mukhtalifa.\n"
        "\n"
        "2. Al-i3dad:\n"
        "• Masar al-masdar: Madha sa-yatimmu naskhuhu?\n"
        "• Al-wajha: Ayna sa-yatimmu hifz al-nusakh?\n"
        "• Wajha badila: Masar ihtiyati ikhtiyari.\n"
        "• Isthna'at: Istithna' milaffat (mithlan '*.tmp, temp').\n"
        "• Naw3 al-nuskha: Kamil aw Tazayudi.\n"
        "\n"
        "3. Al-atamata:\n"
        "• Al-fatrah: Tanfidh tiliqa'i (0 = mu3attal).\n"
        "• Tashghil tiliqa'i: Al-barnamaj yabda' ma3a Windows.\n"
        "\n"
        "4. Nusakh Tazayudiya:\n"
        "• Al-nuskha al-ula: Da'iman kamila.\n"
        "• Nusakh taliya: Faqat milaffat mutaghayyira.\n"
        "• Metadata: Milaffat .json tahfaz ma3lumat al-taghyirat.\n"
        "\n"
        "5. Istirja3:\n"
        "• Zirr ↩ fil-ra's yaftah hiwar al-istirja3.\n"
        "• Ikhtiyar masdar wa-mujallad al-wajha.\n"
        "• Jami3 al-arshifat tustafarraj tilika'iyan.",
        "Al-mazhar:",
        "Fatih",
        "Dakin",
        "Al-nizam",
        // verification and keeping the newest backups
        "Al-tahaqquq:",
        "Al-tahaqquq min al-arshif ba3d kull nuskha",
        "Al-ihtifaz:",
        "Ahdath al-nusakh al-kamila (0 = al-kull)",
        // Running in the background
        "Al-khalfiya:",
        "Al-istimrar ba3d ighlaq al-nafidha",
        "Al-ish3arat:",
        "Al-tanbih 3ind fashal al-nuskha",
    }},
    // German
    {{
        "Profil-Name:",
        "Konfiguration",
        "Quellpfad:",
        "Zielpfad:",
        "Alternativer Zielpfad:",
        "Ausnahmen (kommagetrennt):",
        ".gitignore nutzen:",
        "Dateien aus .gitignore ignorieren",
        "Backup-Modus:",
        "Vollständig",
        "Inkrementell",
        "Intervall (0 = einmalig):",
        "Minuten",
        "Stunden",
        "Backup Steuerung",
        "⏹ Backup stoppen",
        "▶ Backup starten",
        "🟢 Backup läuft...",
        "🔴 Backup gestoppt",
        "Letztes Backup:",
        "Nie",
        "Logs",
        "ALLE Konfigurationen speichern",
        "Diesen Reiter löschen",
        "Einstellungen",
        "Sprache:",
        "Autostart:",
        "Mit Windows starten",
        "Über Ostrivo",
        "Anleitung",
        // features_text
        "Funktionen:\n"
        "• Mehrere Backup-Profile\n"
        "• Inkrementelle Backups\n"
        "• Zeitsteuerung (Intervalle)\n"
        "• Autostart Option\n"
        "• .gitignore Unterstützung\n"
        "• Alternativer Zielpfad",
        // quick_guide_text
        "Kurzanleitung:\n"
        "\n"
        "1. Backup-Profile:\n"
        "Erstellen Sie über '+' neue Tabs für verschiedene Backups.\n"
        "\n"
        "2. Konfiguration:\n"
        "• Quellpfad: Was soll gesichert werden?\n"
        "• Zielpfad: Wohin soll gesichert werden?\n"
        "• Alt. Zielpfad: Optionaler Ausweichpfad.\n"
        "• Ausnahmen: Dateinamen/Endungen ausschließen (z.B. '*.tmp, temp').\n"
        "• Backup-Modus: Vollständig oder Inkrementell.\n"
        "\n"
        "3. Automatisierung:\n"
        "• Intervall: Automatische Ausführung (0 = deaktiviert).\n"
        "• Autostart: Programm startet mit Windows.\n"
        "\n"
        "4. Inkrementelle Backups:\n"
        "• Erstes Backup: Immer vollständig.\n"
        "• Folgebackups: Nur geänderte Dateien.\n"
        "• Metadaten: .json Dateien speichern Änderungsinfo.\n"
        "\n"
        "5. Wiederherstellen:\n"
        "• Button ↩ im Header öffnet Restore-Dialog.\n"
        "• Wählen Sie Backup-Quelle und Zielordner.\n"
        "• Alle Archive werden automatisch in Reihenfolge entpackt.",
        "Erscheinungsbild:",
        "Hell",
        "Dunkel",
        "System",
        // verification and keeping the newest backups
        "Überprüfung:",
        "Archiv nach jedem Backup prüfen",
        "Aufbewahren:",
        "neueste Voll-Backups (0 = alle)",
        // Running in the background
        "Hintergrund:",
        "Bei geschlossenem Fenster weiterlaufen",
        "Benachrichtigungen:",
        "Bei Fehlern benachrichtigen",
    }},
    // English
    {{
        "Profile Name",
        "Configuration",
        "Source Path",
        "Destination Path",
        "Alt. Destination",
        "Exceptions",
        "Use .gitignore",
        "Exclude files from .gitignore",
        "Backup Mode",
        "Full",
        "Incremental",
        "Interval",
        "Minutes",
        "Hours",
        "Backup Control",
        "Stop Backup",
        "Start Backup",
        "🟢 Backup running...",
        "🔴 Backup stopped",
        "Last Backup:",
        "Never",
        "Logs",
        "Save All",
        "Delete Profile",
        "Settings",
        "Language",
        "Autostart",
        "Run at Windows startup",
        "About Ostrivo",
        "Manual",
        // features_text
        kEnglishFeaturesText,
        // quick_guide_text
        "Quick Guide:\n"
        "\n"
        "1. Backup Profiles:\n"
        "Create new tabs via '+' for different backups.\n"
        "\n"
        "2. Configuration:\n"
        "• Source Path: What to backup?\n"
        "• Destination: Where to save backups?\n"
        "• Alt. Destination: Optional fallback path.\n"
        "• Exceptions: Exclude files/extensions (e.g. '*.tmp, temp').\n"
        "• Backup Mode: Full or Incremental.\n"
        "\n"
        "3. Automation:\n"
        "• Interval: Automatic execution (0 = disabled).\n"
        "• Autostart: Program starts with Windows.\n"
        "\n"
        "4. Incremental Backups:\n"
        "• First backup: Always full.\n"
        "• Follow-up backups: Only changed files.\n"
        "• Metadata: .json files store change info.\n"
        "\n"
        "5. Restore:\n"
        "• Button ↩ in header opens restore dialog.\n"
        "• Select backup source and destination folder.\n"
        "• All archives are automatically extracted in order.",
        "Appearance:",
        "Light",
        "Dark",
        "System",
        // verification and keeping the newest backups
        "Verification",
        "Verify the archive after each backup",
        "Keep",
        "newest full backups (0 = all)",
        // Running in the background
        "Background",
        "Keep running when the window is closed",
        "Notifications",
        "Notify when a backup fails",
    }},
    // French
    {{
        "Nom du profil :",
        "Configuration",
        "Chemin source :",
        "Chemin de destination :",
        "Dest. alternative :",
        "Exceptions (sép. virgules) :",
        "Utiliser .gitignore :",
        "Ignorer fichiers du .gitignore",
        "Mode de sauvegarde :",
        "Complet",
        "Incrémental",
        "Intervalle (0 = manuel) :",
        "Minutes",
        "Heures",
        "Contrôle de sauvegarde",
        "⏹ Arrêter",
        "▶ Démarrer",
        "🟢 En cours...",
        "🔴 Arrêté",
        "Dernière sauvegarde :",
        "Jamais",
        "Journal",
        "Enregistrer TOUTES les configs",
        "Supprimer cet onglet",
        "Paramètres",
        "Langue :",
        "Démarrage auto :",
        "Lancer avec Windows",
        "À propos de Ostrivo",
        "Manuel",
        // features_text
        "Fonctionnalités:\n"
        "• Profils multiples\n"
        "• Sauvegardes incrémentielles\n"
        "• Sauvegardes planifiées\n"
        "• Démarrage automatique\n"
        "• Support .gitignore\n"
        "• Chemin alternatif",
        // quick_guide_text
        "Guide Rapide:\n"
        "\n"
        "1. Profils de Sauvegarde:\n"
        "Créez de nouveaux onglets avec '+' pour différentes sauvegardes.\n"
        "\n"
        "2. Configuration:\n"
        "• Chemin Source: Quoi sauvegarder?\n"
        "• Destination: Où enregistrer les sauvegardes?\n"
        "• Destination Alt.: Chemin de secours optionnel.\n"
        "• Exceptions: Exclure fichiers (ex. '*.tmp, temp').\n"
        "• Mode Sauvegarde: Complet ou Incrémentiel.\n"
        "\n"
        "3. Automatisation:\n"
        "• Intervalle: Exécution automatique (0 = désactivé).\n"
        "• Démarrage Auto: Programme démarre avec Windows.\n"
        "\n"
        "4. Sauvegardes Incrémentielles:\n"
        "• Première sauvegarde: Toujours complète.\n"
        "• Sauvegardes suivantes: Seulement fichiers modifiés.\n"
        "• Métadonnées: Fichiers .json stockent infos modifications.\n"
        "\n"
        "5. Restaurer:\n"
        "• Bouton ↩ en haut ouvre dialogue restauration.\n"
        "• Sélectionnez source et destination.\n"
        "• Toutes archives extraites automatiquement.",
        "Apparence :",
        "Clair",
        "Sombre",
        "Système",
        // verification and keeping the newest backups
        "Vérification :",
        "Vérifier l'archive après chaque sauvegarde",
        "Conserver :",
        "sauvegardes complètes (0 = toutes)",
        // Running in the background
        "Arrière-plan :",
        "Continuer après la fermeture de la fenêtre",
        "Notifications :",
        "Avertir en cas d'échec d'une sauvegarde",
    }},
    // Italian
    {{
        "Nome profilo:",
        "Configurazione",
        "Percorso sorgente:",
        "Percorso destinazione:",
        "Destinazione alt.:",
        "Eccezioni (sep. virgola):",
        "Usa .gitignore:",
        "Ignora file da .gitignore",
        "Modalità backup:",
        "Completo",
        "Incrementale",
        "Intervallo (0 = manuale):",
        "Minuti",
        "Ore",
        "Controllo Backup",
        "⏹ Ferma Backup",
        "▶ Avvia Backup",
        "🟢 Backup in corso...",
        "🔴 Backup fermo",
        "Ultimo Backup:",
        "Mai",
        "Log",
        "Salva TUTTE le configurazioni",
        "Elimina questa scheda",
        "Impostazioni",
        "Lingua:",
        "Avvio automatico:",
        "Avvia con Windows",
        "Info su Ostrivo",
        "Manuale",
        // features_text
        "Funzionalità:\n"
        "• Profili multipli\n"
        "• Backup incrementali\n"
        "• Backup programmati\n"
        "• Avvio automatico\n"
        "• Supporto .gitignore\n"
        "• Percorso alternativo",
        // quick_guide_text
        "Guida Rapida:\n"
        "\n"
        "1. Profili Backup:\n"
        "Crea nuove schede con '+' per backup diversi.\n"
        "\n"
        "2. Configurazione:\n"
        "• Percorso Sorgente: Cosa fare backup?\n"
        "• Destinazione: Dove salvare i backup?\n"
        "• Dest. Alternativa: Percorso di riserva opzionale.\n"
        "• Eccezioni: Escludere file (es. '*.tmp, temp').\n"
        "• Modalità Backup: Completo o Incrementale.\n"
        "\n"
        "3. Automazione:\n"
        "• Intervallo: Esecuzione automatica (0 = disattivato).\n"
        "• Avvio Auto: Programma si avvia con Windows.\n"
        "\n"
        "4. Backup Incrementali:\n"
        "• Primo backup: Sempre completo.\n"
        "• Backup successivi: Solo file modificati.\n"
        "• Metadati: File .json memorizzano info modifiche.\n"
        "\n"
        "5. Ripristinare:\n"
        "• Pulsante ↩ in alto apre dialogo ripristino.\n"
        "• Seleziona sorgente e destinazione.\n"
        "• Tutti gli archivi estratti automaticamente.",
        "Aspetto:",
        "Chiaro",
        "Scuro",
        "Sistema",
        // verification and keeping the newest backups
        "Verifica:",
        "Verifica l'archivio dopo ogni backup",
        "Conserva:",
        "ultimi backup completi (0 = tutti)",
        // Running in the background
        "In background:",
        "Continua quando la finestra è chiusa",
        "Notifiche:",
        "Avvisa se un backup non riesce",
    }},
    // Russian
    {{
        "Имя профиля:",
        "Конфигурация",
        "Источник:",
        "Назначение:",
        "Альт. назначение:",
        "Исключения (через запятую):",
        "Использовать .gitignore:",
        "Игнорировать как в .gitignore",
        "Режим бэкапа:",
        "Полный",
        "Инкрементный",
        "Интервал (0 = вручную):",
        "Минуты",
        "Часы",
        "Управление бэкапом",
        "⏹ Остановить",
        "▶ Запустить",
        "🟢 Выполняется...",
        "🔴 Остановлено",
        "Посл. бэкап:",
        "Никогда",
        "Логи",
        "Сохранить ВСЕ",
        "Удалить вкладку",
        "Настройки",
        "Язык:",
        "Автозапуск:",
        "Запускать с Windows",
        "О Ostrivo",
        "Инструкция",
        // features_text
        "Возможности:\n"
        "• Несколько профилей\n"
        "• Инкрементные бэкапы\n"
        "• Планировщик\n"
        "• Автозапуск\n"
        "• Поддержка .gitignore\n"
        "• Альтернативный путь",
        // quick_guide_text
        "Краткое Руководство:\n"
        "\n"
        "1. Профили Резервного Копирования:\n"
        "Создавайте новые вкладки через '+' для разных бэкапов.\n"
        "\n"
        "2. Конфигурация:\n"
        "• Исходный Путь: Что резервировать?\n"
        "• Назначение: Куда сохранять бэкапы?\n"
        "• Альт. Назначение: Дополнительный путь.\n"
        "• Исключения: Исключить файлы (напр. '*.tmp, temp').\n"
        "• Режим Бэкапа: Полный или Инкрементный.\n"
        "\n"
        "3. Автоматизация:\n"
        "• Интервал: Автоматическое выполнение (0 = отключено).\n"
        "• Автозапуск: Программа запускается с Windows.\n"
        "\n"
        "4. Инкрементные Бэкапы:\n"
        "• Первый бэкап: Всегда полный.\n"
        "• Последующие: Только измененные файлы.\n"
        "• Метаданные: .json файлы хранят информацию об изменениях.\n"
        "\n"
        "5. Восстановление:\n"
        "• Кнопка ↩ вверху открывает диалог восстановления.\n"
        "• Выберите источник и папку назначения.\n"
        "• Все архивы извлекаются автоматически по порядку.",
        "Тема:",
        "Светлая",
        "Темная",
        "Системная",
        // verification and keeping the newest backups
        "Проверка:",
        "Проверять архив после каждого бэкапа",
        "Хранить:",
        "последних полных бэкапов (0 = все)",
        // Running in the background
        "Фоновый режим:",
        "Работать после закрытия окна",
        "Уведомления:",
        "Сообщать о сбоях копирования",
    }},
    // Spanish
    {{
        "Nombre del Perfil",
        "Configuración",
        "Ruta de Origen",
        "Ruta de Destino",
        "Dest. Alternativa",
        "Excepciones",
        "Usar .gitignore",
        "Excluir archivos de .gitignore",
        "Modo de Copia",
        "Completo",
        "Incremental",
        "Intervalo",
        "Minutos",
        "Horas",
        "Control de Copia",
        "Detener Copia",
        "Iniciar Copia",
        "🟢 Copia en curso...",
        "🔴 Copia detenida",
        "Última Copia:",
        "Nunca",
        "Registros",
        "Guardar Todo",
        "Eliminar Perfil",
        "Ajustes",
        "Idioma",
        "Inicio Automático",
        "Ejecutar al iniciar Windows",
        "Acerca de Ostrivo",
        "Manual",
        // features_text
        kEnglishFeaturesText,
        // quick_guide_text
        "Guía Rápida:\n"
        "\n"
        "1. Perfiles de Copia:\n"
        "Cree nuevas pestañas con '+' para diferentes copias.\n"
        "\n"
        "2. Configuración:\n"
        "• Ruta de Origen: ¿Qué respaldar?\n"
        "• Destino: ¿Dónde guardar las copias?\n"
        "• Destino Alt.: Ruta alternativa opcional.\n"
        "• Excepciones: Excluir archivos (ej. '*.tmp, temp').\n"
        "• Modo de Copia: Completo o Incremental.\n"
        "\n"
        "3. Automatización:\n"
        "• Intervalo: Ejecución automática (0 = desactivado).\n"
        "• Autoarranque: Programa inicia con Windows.\n"
        "\n"
        "4. Copias Incrementales:\n"
        "• Primera copia: Siempre completa.\n"
        "• Copias siguientes: Solo archivos modificados.\n"
        "• Metadatos: Archivos .json guardan info de cambios.\n"
        "\n"
        "5. Restaurar:\n"
        "• Botón ↩ en la cabecera abre el diálogo de restauración.\n"
        "• Seleccione origen y destino.\n"
        "• Todos los archivos se extraen automáticamente.",
        "Apariencia:",
        "Claro",
        "Oscuro",
        "Sistema",
        // verification and keeping the newest backups
        "Verificación",
        "Verificar el archivo tras cada copia",
        "Conservar",
        "copias completas recientes (0 = todas)",
        // Running in the background
        "Segundo plano",
        "Seguir ejecutándose al cerrar la ventana",
        "Notificaciones",
        "Avisar si falla una copia de seguridad",
    }},
    // Turkish
    {{
        "Profil Adı:",
        "Yapılandırma",
        "Kaynak Yolu:",
        "Hedef Yolu:",
        "Alt. Hedef Yolu:",
        "İstisnalar (virgülle ayır):",
        ".gitignore kullan:",
        ".gitignore dosyalarını yoksay",
        "Yedekleme modu:",
        "Tam",
        "Artımlı",
        "Aralık (0 = manuel):",
        "Dakika",
        "Saat",
        "Yedekleme Kontrolü",
        "⏹ Durdur",
        "▶ Başlat",
        "🟢 Çalışıyor...",
        "🔴 Durduruldu",
        "Son Yedekleme:",
        "Hiç",
        "Kayıtlar",
        "TÜM yapılandırmaları kaydet",
        "Bu sekmeyi sil",
        "Ayarlar",
        "Dil:",
        "Otomatik Başlat:",
        "Windows ile başlat",
        "Ostrivo Hakkında",
        "Kılavuz",
        // features_text
        "Özellikler:\n"
        "• Çoklu Profiller\n"
        "• Artımlı Yedeklemeler\n"
        "• Zamanlanmış Yedeklemeler\n"
        "• Otomatik Başlatma\n"
        "• .gitignore Desteği\n"
        "• Alternatif Yol",
        // quick_guide_text
        "Hızlı Kılavuz:\n"
        "\n"
        "1. Yedekleme Profilleri:\n"
        "Farklı yedeklemeler için '+' ile yeni sekmeler oluşturun.\n"
        "\n"
        "2. Yapılandırma:\n"
        "• Kaynak Yolu: Ne yedeklenecek?\n"
        "• Hedef: Yedekler nereye kaydedilecek?\n"
        "• Alternatif Hedef: İsteğe bağlı yedek yol.\n"
        "• İstisnalar: Dosyaları hariç tut (ör. '*.tmp, temp').\n"
        "• Yedekleme Modu: Tam veya Artımlı.\n"
        "\n"
        "3. Otomasyon:\n"
        "• Aralık: Otomatik yürütme (0 = devre dışı).\n"
        "• Otomatik Başlat: Program Windows ile başlar.\n"
        "\n"
        "4. Artımlı Yedeklemeler:\n"
        "• İlk yedekleme: Her zaman tam.\n"
        "• Sonraki yedeklemeler: Yalnızca değiştirilen dosyalar.\n"
        "• Meta veriler: .json dosyaları değişiklik bilgisi saklar.\n"
        "\n"
        "5. Geri Yükle:\n"
        "• Üstteki ↩ düğmesi geri yükleme iletişim kutusunu açar.\n"
        "• Yedek kaynağı ve hedef klasörü seçin.\n"
        "• Tüm arşivler otomatik olarak sırayla çıkarılır.",
        "Görünüm:",
        "Açık",
        "Koyu",
        "Sistem",
        // verification and keeping the newest backups
        "Doğrulama:",
        "Her yedeklemeden sonra arşivi doğrula",
        "Sakla:",
        "en yeni tam yedek (0 = tümü)",
        // Running in the background
        "Arka plan:",
        "Pencere kapatılınca çalışmaya devam et",
        "Bildirimler:",
        "Yedekleme başarısız olursa bildir",
    }},
}};

// Names of the languages themselves, in the same order as the columns of kTable: index 1 is
// "Deutsch" here and the German column there. They do not depend on the language in use, so a name
// reads the same whichever language the window shows. The German entry is a German word, the
// others are English words. A name left out in the middle would still compile, but each later name
// would move to the wrong language and the last language would get an empty one.
constexpr std::array<std::string_view, kLanguageCount> kListNames = {
    "Arabic", "Deutsch", "English", "French", "Italian", "Russian", "Spanish", "Turkish"};

// The question when the window closes with unsaved edits: title, message, the three
// buttons, and the line shown when saving failed. Same language order as above.
constexpr int kUnsavedTextCount = 6;
// Within a row only the position gives a text its meaning, because ui_texts() reads the entries by
// the fixed indices 0 to 5. In the English row index 2 is "Save", 3 is "Discard" and 4 is
// "Cancel"; swapping two of them would compile and put the wrong caption on a button. These texts
// have no TextKey, so ui_text() cannot return them. The file name config.json is spelled out in
// the last text of each row, so a change of that name means editing all eight.
constexpr std::array<std::array<const char*, kUnsavedTextCount>, kLanguageCount> kUnsavedTexts = {{
    // Arabic
    {{"Taghyirat ghayr mahfuza",
      "Lam yatimm hifz al-taghyirat 3ala al-milaffat aw al-i3dadat. Hifzuha qabl al-ighlaq?", "Hifz", "Tajahul",
      "Ilgha'", "Fashal al-hifz: ta3adhdhar kitabat config.json."}},
    // German
    {{"Ungespeicherte Änderungen",
      "Die Änderungen an den Profilen oder Einstellungen sind noch nicht gespeichert. Vor dem Schließen speichern?",
      "Speichern", "Verwerfen", "Abbrechen", "Speichern fehlgeschlagen: config.json konnte nicht geschrieben werden."}},
    // English
    {{"Unsaved Changes", "Your changes to the profiles or settings have not been saved. Save them before closing?",
      "Save", "Discard", "Cancel", "Saving failed: config.json could not be written."}},
    // French
    {{"Modifications non enregistrées",
      "Les modifications des profils ou des paramètres ne sont pas enregistrées. Les enregistrer avant de fermer ?",
      "Enregistrer", "Ne pas enregistrer", "Annuler", "Échec de l'enregistrement : config.json n'a pas pu être écrit."}},
    // Italian
    {{"Modifiche non salvate",
      "Le modifiche ai profili o alle impostazioni non sono state salvate. Salvarle prima di chiudere?", "Salva",
      "Non salvare", "Annulla", "Salvataggio non riuscito: impossibile scrivere config.json."}},
    // Russian
    {{"Несохранённые изменения", "Изменения профилей или настроек не сохранены. Сохранить их перед закрытием?",
      "Сохранить", "Не сохранять", "Отмена", "Не удалось сохранить: файл config.json не записан."}},
    // Spanish
    {{"Cambios sin guardar",
      "Los cambios en los perfiles o en la configuración no se han guardado. ¿Guardarlos antes de cerrar?", "Guardar",
      "Descartar", "Cancelar", "Error al guardar: no se pudo escribir config.json."}},
    // Turkish
    {{"Kaydedilmemiş değişiklikler",
      "Profillerdeki veya ayarlardaki değişiklikler kaydedilmedi. Kapatmadan önce kaydedilsin mi?", "Kaydet",
      "Kaydetme", "İptal", "Kaydedilemedi: config.json yazılamadı."}},
}};

// The one test that stands between a Language value and the tables. An enumeration variable can
// hold a number that matches none of its names, for example after a cast from an integer, and
// std::array's operator[] does not check its index. The function only answers yes or no and leaves
// the fallback to its callers, which differ: ui_text() and language_list_name() return an empty
// view, ui_texts() takes German. A new function that indexes by language needs the same test
// before its cast to std::size_t.
bool in_range(Language language) {
    // Both ends are tested on the value as an int, so a negative number is still seen as negative.
    // With the eight languages of the tables, 0 and 7 pass while -1 and 8 fail. The upper bound is
    // kLanguageCount, the same constant that sizes kTable, kListNames and kUnsavedTexts, so a
    // value that passes is a valid index into all three. Raising the constant without adding
    // entries would let the new value through to empty places at the end of the arrays.
    return static_cast<int>(language) >= 0 && static_cast<int>(language) < kLanguageCount;
}

}  // namespace

// Looks up one text without building the whole struct. Unlike ui_texts() it does not fall back to
// German: a language or key outside the table gives an empty view, so a caller that wants to show
// something in that case has to choose it. The view refers to a string literal, which lives as
// long as the program, so it may be kept without a copy. It keeps showing the old language after
// the user picks another one, and has to be fetched again then.
std::string_view ui_text(Language language, TextKey key) {
    // The key is held as an int so that the next line can compare it with zero as well as with the
    // count. The numeric value of a TextKey is its row in a column, which is why the rows of all
    // the columns have to follow the order of the enumeration. A key inserted in the middle of the
    // enumeration moves the later ones down by one, and each column needs its new text at that
    // very place, or the later captions are shown under the wrong keys.
    const int k = static_cast<int>(key);
    // Language and key are both tested before either is used as an index, since a bad value in one
    // of them is enough to read outside the table. Each column holds 44 texts, so 43 is the last
    // row and 44 is refused, as is -1. The empty view returned here has a null data() pointer and
    // not a pointer to an empty string, so code that hands data() to a function expecting a
    // terminated string has to test for empty first.
    if (!in_range(language) || k < 0 || k >= kTextKeyCount) return {};
    // The language picks the column and the key the row, in that order. The view's length is found
    // by scanning the literal up to its terminator, so the entry must not be null: a column that
    // is one text short compiles and ends in a null pointer. A comma missing between two texts has
    // the same effect, because adjacent literals are joined into one. The length counts bytes and
    // not letters: "Vollständig" has 11 letters but takes 12 bytes in UTF-8.
    return kTable[static_cast<std::size_t>(language)][static_cast<std::size_t>(k)];
}

// Collects every text of one language into a struct, so that code drawing the window can use named
// fields and the language is tested once and not for each text. The result is a snapshot: it does
// not follow a later change of the language, and the caller has to ask again after one. Because of
// the fallback a caller gets a full set of texts for an impossible value too, so it cannot tell
// from the result that the value was wrong; ui_text() shows that by an empty view.
UiTexts ui_texts(Language language) {
    // An impossible value falls back to German rather than reading outside the table.
    const auto column = static_cast<std::size_t>(in_range(language) ? language : Language::German);
    // A reference is enough here, since the table is constant and outlives the call; a plain copy
    // would duplicate all 44 pointers of the column. The index was made from a value that passed
    // in_range() or from German, so it needs no further test. The same index is used below for the
    // unsaved-edits texts, which keeps both groups in one language: with index 2 the captions and
    // the closing question are both English, and with the fallback both are German.
    const Column& c = kTable[column];
    // Reads a row of the chosen column by its key. There is no range test as in ui_text(), because
    // the keys passed below are all written out as enumerators and none comes from outside; a key
    // computed at run time should go through ui_text() instead. The lambda holds c by reference
    // and is used only inside this function. Going through the key and not through a bare number
    // means that a reordered enumeration needs its columns reordered, but no change to the list of
    // fields below.
    const auto at = [&c](TextKey key) { return c[static_cast<std::size_t>(key)]; };
    // The row of six texts for the closing question, taken as a reference for the same reason as
    // the column. It has to be indexed with the corrected column and not with the language
    // argument, which may still be the impossible value at this point. These entries are read by
    // plain numbers, so the list at the end of the struct and the rows of kUnsavedTexts have to be
    // changed together: a text inserted at the front of the rows would move all six fields by one.
    const auto& unsaved = kUnsavedTexts[column];
    // Designated initializers name each field beside its key, so a mismatch such as a light
    // caption in the dark field can be seen on the line itself. C++ demands that they follow the
    // order in which UiTexts declares its fields, so moving a field there means moving its line
    // here. A field without a line is still accepted and gets its default value, so a new text
    // needs four things: a key, a row in each of the eight columns, a field and a line in this
    // list.
    return UiTexts{
        .profile_name_label = at(TextKey::profile_name_label),
        .configuration_heading = at(TextKey::configuration_heading),
        .source_path_label = at(TextKey::source_path_label),
        .destination_path_label = at(TextKey::destination_path_label),
        .alt_destination_label = at(TextKey::alt_destination_label),
        .exceptions_label = at(TextKey::exceptions_label),
        .use_gitignore_label = at(TextKey::use_gitignore_label),
        .gitignore_checkbox = at(TextKey::gitignore_checkbox),
        .backup_mode_label = at(TextKey::backup_mode_label),
        .mode_full = at(TextKey::mode_full),
        .mode_incremental = at(TextKey::mode_incremental),
        .interval_label = at(TextKey::interval_label),
        .unit_minutes = at(TextKey::unit_minutes),
        .unit_hours = at(TextKey::unit_hours),
        .backup_control_heading = at(TextKey::backup_control_heading),
        .stop_button = at(TextKey::stop_button),
        .start_button = at(TextKey::start_button),
        .status_running = at(TextKey::status_running),
        .status_stopped = at(TextKey::status_stopped),
        .last_backup_label = at(TextKey::last_backup_label),
        .never_text = at(TextKey::never_text),
        .logs_heading = at(TextKey::logs_heading),
        .save_all_button = at(TextKey::save_all_button),
        .delete_tab_button = at(TextKey::delete_tab_button),
        .settings_title = at(TextKey::settings_title),
        .language_label = at(TextKey::language_label),
        .autostart_label = at(TextKey::autostart_label),
        .autostart_checkbox = at(TextKey::autostart_checkbox),
        .about_title = at(TextKey::about_title),
        .manual_title = at(TextKey::manual_title),
        .features_text = at(TextKey::features_text),
        .quick_guide_text = at(TextKey::quick_guide_text),
        .appearance_label = at(TextKey::appearance_label),
        .theme_light = at(TextKey::theme_light),
        .theme_dark = at(TextKey::theme_dark),
        .theme_system = at(TextKey::theme_system),
        .verify_label = at(TextKey::verify_label),
        .verify_checkbox = at(TextKey::verify_checkbox),
        .keep_label = at(TextKey::keep_label),
        .keep_unit = at(TextKey::keep_unit),
        .background_label = at(TextKey::background_label),
        .keep_running_checkbox = at(TextKey::keep_running_checkbox),
        .notifications_label = at(TextKey::notifications_label),
        .notifications_checkbox = at(TextKey::notifications_checkbox),
        .unsaved_title = unsaved[0],
        .unsaved_message = unsaved[1],
        .unsaved_save = unsaved[2],
        .unsaved_discard = unsaved[3],
        .unsaved_cancel = unsaved[4],
        .unsaved_save_failed = unsaved[5],
    };
}

// Gives the name under which a language is listed, independent of the language the window is
// using. It differs from language_closed_name(), which passes its argument on to config_text() and
// so follows the spelling of the configuration file: the names here can be reworded without
// touching how a setting is stored, as long as nobody reads them back as a setting. For German the
// result is "Deutsch", for Spanish it is "Spanish". The view refers to constant data and needs no
// copy to stay valid.
std::string_view language_list_name(Language language) {
    // Only the chosen side of the conditional is evaluated, so the array is not indexed when the
    // test fails. An impossible value gives an empty name and not the German one that the fallback
    // in ui_texts() might suggest; a list showing it would have a blank entry, while the window's
    // texts for the same value would be German. The entries are already views, so unlike in
    // ui_text() no length has to be found at the time of the call.
    return in_range(language) ? kListNames[static_cast<std::size_t>(language)] : std::string_view{};
}

// The enumeration's own names are the ones the configuration file uses.
std::string_view language_closed_name(Language language) { return config_text(language); }
