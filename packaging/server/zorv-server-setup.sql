-- Zorv's clinic server: the database, its two roles and what each of them may do.
--
-- Run it once, on the server, as PostgreSQL's superuser:
--
--     sudo -u postgres psql -f /usr/share/zorv/zorv-server-setup.sql
--
-- It makes
--   * the role zorv_owner, which cannot log in. It owns the database and the tables of accounts
--     and of the audit trail; only this script acts as it;
--   * the role zorv_app, which every seat of Zorv logs in as. It may read and write the accounts,
--     make and fill the subject tables (the migration of the first seat does that), but on the
--     audit trail it may only add rows and read them: no UPDATE, DELETE or TRUNCATE;
--   * the database zorv, which nobody else may open.
-- At the end psql asks twice for the password of zorv_app; every seat types it in its database
-- window (Settings, «پایگاه داده»). psql sends it to the server already hashed (SCRAM).
--
-- Other names are given with -v, for example
--     sudo -u postgres psql -v zorv_database=clinic -v zorv_app=clinic_seat -f zorv-server-setup.sql
-- and -v zorv_ask_password=off leaves the password to be set later with
--     sudo -u postgres psql -c '\password zorv_app'
--
-- TLS. Zorv talks to the server only over TLS with a verified certificate, so the server needs
-- one before any seat can connect. In postgresql.conf:
--     ssl = on
--     ssl_cert_file = 'server.crt'      -- the server's certificate, signed by the clinic's CA
--     ssl_key_file = 'server.key'       -- its key, owned by postgres, mode 0600
--     listen_addresses = '*'            -- or the address the seats reach
--     password_encryption = scram-sha-256
-- and in pg_hba.conf, before any other host line (192.168.1.0/24 standing for the clinic's
-- network):
--     hostssl  zorv  zorv_app  192.168.1.0/24  scram-sha-256
--     hostnossl all  all       0.0.0.0/0       reject
-- Then restart the server. Each seat is given the clinic's CA certificate (not its key) in the
-- database window; README.md, "Clinic server", says how to make both.

\set ON_ERROR_STOP on
\if :{?zorv_database}
\else
\set zorv_database zorv
\endif
\if :{?zorv_owner}
\else
\set zorv_owner zorv_owner
\endif
\if :{?zorv_app}
\else
\set zorv_app zorv_app
\endif
\if :{?zorv_ask_password}
\else
\set zorv_ask_password on
\endif

CREATE ROLE :"zorv_owner" NOLOGIN;
CREATE ROLE :"zorv_app" LOGIN;
CREATE DATABASE :"zorv_database" OWNER :"zorv_owner" ENCODING 'UTF8' TEMPLATE template0;
-- Only the application role may connect, and it may not make temporary tables: a temporary table
-- of the trail's name would hide the real one from that session.
REVOKE ALL ON DATABASE :"zorv_database" FROM PUBLIC;
GRANT CONNECT ON DATABASE :"zorv_database" TO :"zorv_app";

\connect :"zorv_database"
SET ROLE :"zorv_owner";
REVOKE ALL ON SCHEMA public FROM PUBLIC;
-- The subject tables are made by the first seat's migration and belong to the application role.
GRANT USAGE, CREATE ON SCHEMA public TO :"zorv_app";

-- Accounts and the audit trail: the columns of Zorv's settings file (store/accounts_schema.sql),
-- and the row number every table of Zorv carries on a server.
CREATE TABLE public.AccountSettings (
    Name VARCHAR(64) PRIMARY KEY, Value TEXT NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY
);
CREATE TABLE public.Accounts (
    UserName VARCHAR(64) PRIMARY KEY, Role VARCHAR(16) NOT NULL, PasswordHash TEXT NOT NULL,
    Active INTEGER NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY
);
CREATE TABLE public.AuditTrail (
    Seq BIGINT PRIMARY KEY, At VARCHAR(32) NOT NULL, PersianAt VARCHAR(32) NOT NULL,
    UserName VARCHAR(64) NOT NULL, Action VARCHAR(32) NOT NULL, Detail TEXT NOT NULL, Hash VARCHAR(64) NOT NULL,
    rowid bigint GENERATED ALWAYS AS IDENTITY
);
COMMENT ON TABLE public.AccountSettings IS 'AccountSettings';
COMMENT ON TABLE public.Accounts IS 'Accounts';
COMMENT ON TABLE public.AuditTrail IS 'AuditTrail';

GRANT SELECT, INSERT, UPDATE ON public.AccountSettings, public.Accounts TO :"zorv_app";
-- The trail only grows: its rows can be added and read, never changed or removed.
GRANT SELECT, INSERT ON public.AuditTrail TO :"zorv_app";
RESET ROLE;
-- The code proposal's aid: runs of the code numbers in use, kept by triggers on the subject table
-- that the first proposal makes, in a schema of their own that belongs to the application role.
CREATE SCHEMA zorv_codes AUTHORIZATION :"zorv_app";

\if :zorv_ask_password
\echo 'The password of the role the seats log in as:'
\password :"zorv_app"
\endif
\echo 'Done. Every seat connects to the database' :'zorv_database' 'as' :'zorv_app'
