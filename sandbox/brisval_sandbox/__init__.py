"""The local Brisval sandbox: a stand-in for the service that needs no API keys."""
