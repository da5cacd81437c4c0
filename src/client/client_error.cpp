/*
 * Turns the number of a client-side failure into its fixed Polish text with a single switch that
 * keeps no state.
 */
#include "client/client_error.hpp"

namespace client {

// The switch runs on a plain integer, so the compiler cannot warn when a new ClientError value has
// no case here. Returned views point to string literals and stay valid for the whole run.
std::string_view Message(std::int32_t code) {
    switch (code) {
        case 5001: return "Nieprawidłowy parametr wejściowy funkcji";
        case 5002: return "Nie udało się nawiązać połączenia z serwisem Brisval";
        case 5003: return "Niepoprawne dane do autoryzacji użytkownika";
        case 5004: return "Odpowiedź serwisu Brisval ma nieprawidłowy format";
        case 5005: return "Funkcja wygenerowała wyjątek";
        case 5006: return "Nie udało się wysłać zapytania do serwisu Brisval";
        case 5007: return "Nieprawidłowy typ algorytmu klucza publicznego KSeF";
        case 5008: return "Nieprawidłowy format klucza publicznego KSeF";
        case 5009: return "Nie udało się zaszyfrować klucza symetrycznego kluczem publicznym KSeF";
        case 5010: return "Nie udało się zaszyfrować danych kluczem symetrycznym";
        case 5011: return "Nie udało się odszyfrować danych kluczem symetrycznym";
        case 5012: return "Nie udała się konwersja JSON na obiekt modelu lub odwrotna";
        default: return {};
    }
}

}  // namespace client
